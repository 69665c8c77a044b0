#include "Core/Extensions/ProcessKeeper.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace core::processkeeper {
namespace {

// More children than this in one pass are signalled in the next one.
constexpr int kMaxChildren = 1024;
// While ending, how often the keeper looks for what it adopted meanwhile.
constexpr long kEndingTickNanoseconds = 20'000'000;

struct Child {
    pid_t pid;
    pid_t group;
};

double now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Parses the decimal number at `text`, moving past it; -1 when there is none.
long long parseNumber(const char*& text, const char* end) {
    while (text < end && *text == ' ') ++text;
    if (text >= end || *text < '0' || *text > '9') return -1;
    long long value = 0;
    while (text < end && *text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
    return value;
}

// "/proc/<pid>/stat" into `path`, which has room for any pid.
void statPath(char (&path)[32], const char* pidText, int length) {
    const char prefix[] = "/proc/";
    int at = 0;
    for (const char* c = prefix; *c; ++c) path[at++] = *c;
    for (int i = 0; i < length && at < 24; ++i) path[at++] = pidText[i];
    for (const char* c = "/stat"; *c; ++c) path[at++] = *c;
    path[at] = '\0';
}

// The parent and group of one process, from "pid (comm) state ppid pgrp ..."; false when it
// is gone or the record cannot be read. The name may hold spaces and parentheses.
bool readParentAndGroup(const char* pidText, int length, pid_t& parent, pid_t& group) {
    char path[32];
    statPath(path, pidText, length);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[512];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return false;
    const char* end = buffer + n;
    const char* close = nullptr;
    for (const char* c = buffer; c < end; ++c) {
        if (*c == ')') close = c;
    }
    if (!close || close + 4 > end) return false;
    const char* field = close + 2;  // the state
    while (field < end && *field != ' ') ++field;
    const long long ppid = parseNumber(field, end);
    const long long pgrp = parseNumber(field, end);
    if (ppid < 0 || pgrp < 0) return false;
    parent = static_cast<pid_t>(ppid);
    group = static_cast<pid_t>(pgrp);
    return true;
}

// The keeper's direct children, from a scan of /proc: the kernel's per-thread lists of
// children are not built into every kernel.
int listChildren(pid_t self, Child (&children)[kMaxChildren]) {
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    int count = 0;
    alignas(8) char entries[8192];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const char*>(entries + at);
            unsigned short recordLength = 0;
            __builtin_memcpy(&recordLength, entry + 16, sizeof recordLength);
            const char* name = entry + 19;
            at += recordLength;
            int length = 0;
            bool digits = true;
            for (; name[length] != '\0'; ++length) digits = digits && name[length] >= '0' && name[length] <= '9';
            if (!digits || length == 0 || length > 10) continue;
            pid_t parent = 0, group = 0;
            if (!readParentAndGroup(name, length, parent, group) || parent != self) continue;
            const char* text = name;
            const auto pid = static_cast<pid_t>(parseNumber(text, name + length));
            if (count < kMaxChildren) children[count++] = {pid, group};
        }
    }
    ::close(dir);
    return count;
}

// A child is unreaped while it is listed, so its number, and that of a group it belongs to,
// cannot have been given to another process.
void signalChildren(pid_t self, const pid_t (&sparedGroups)[2], int signal) {
    Child children[kMaxChildren];
    const int count = listChildren(self, children);
    for (int i = 0; i < count; ++i) {
        ::kill(children[i].pid, signal);
        const pid_t group = children[i].group;
        if (group > 1 && group != sparedGroups[0] && group != sparedGroups[1]) ::kill(-group, signal);
    }
}

// Ends the keeper the way its child ended, so the runner sees the child's own status.
[[noreturn]] void endLike(bool childEnded, int status) {
    if (!childEnded) ::_exit(127);
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int signal = WTERMSIG(status);
    // A copy of the application must not leave a core dump of itself.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), signal);
    ::_exit(128 + signal);
}

}  // namespace

void keeperSignals(sigset_t& set) {
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&set, signal);
}

void keep(pid_t child, const pid_t (&sparedGroups)[2], double fallbackDelay, bool alreadyEnding) {
    const pid_t self = ::getpid();
    sigset_t waitedFor;
    keeperSignals(waitedFor);

    bool ending = false;
    double killAt = 0;
    const auto startEnding = [&] {
        ending = true;
        killAt = now() + fallbackDelay;
        signalChildren(self, sparedGroups, SIGTERM);
    };
    if (alreadyEnding) startEnding();

    bool childEnded = false;
    int childStatus = 0;
    for (;;) {
        bool noChildren = false;
        for (;;) {
            int status = 0;
            const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
            if (reaped > 0) {
                if (reaped == child) {
                    childEnded = true;
                    childStatus = status;
                }
                continue;
            }
            if (reaped < 0 && errno == EINTR) continue;
            noChildren = reaped < 0 && errno == ECHILD;
            break;
        }
        if (noChildren) break;
        // A normal end leaves what the child started on purpose (an editor, say) running.
        if (childEnded && !ending) break;
        if (ending && now() >= killAt) signalChildren(self, sparedGroups, SIGKILL);

        const timespec tick{0, kEndingTickNanoseconds};
        const int signal = ::sigtimedwait(&waitedFor, nullptr, ending ? &tick : nullptr);
        if (signal > 0 && signal != SIGCHLD && !ending) startEnding();
    }
    endLike(childEnded, childStatus);
}

}  // namespace core::processkeeper
