/*
 * Takes parents and start times from /proc, walks the tree below a process, and signals a process
 * by identity rather than by number alone. One pass over /proc gives a parent-to-children map, a
 * breadth-first walk turns it into a list of descendants, and each of those is then read again for
 * its start time. Only the clock tick rate is kept between calls, so an answer may be out of date
 * on return; signalIfUnchanged therefore tests the start time again before it signals.
 */
#include "Core/Extensions/ProcessTree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace core::processtree {
namespace {

// startTicks counts clock ticks since boot; processStartTime turns it into seconds and
// microseconds.
struct StatFields {
    pid_t ppid = 0;
    std::uint64_t startTicks = 0;
};

// /proc/<pid>/stat: "pid (comm) state ppid ... starttime ...". The command name may hold spaces
// and parentheses, so the fields are counted from the last ')'.
std::optional<StatFields> readStat(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 1024> buffer;
    ssize_t n;
    do {
        n = ::read(fd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // The process can end between open and read; that counts as gone, like a failed open.
    if (n <= 0) return std::nullopt;
    std::string_view text(buffer.data(), static_cast<std::size_t>(n));
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    text.remove_prefix(close + 1);

    // Fields after the name, counted from 3 (state).
    StatFields fields;
    // Starts at the name's own number because the counter rises before each test: "7 (a) b) S 1
    // ..." leaves " S 1 ...", so S is field 3 and 1 is field 4, the parent.
    int field = 2;
    bool havePPID = false, haveStart = false;
    while (!text.empty()) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (text.empty()) break;
        const auto end = std::min(text.find(' '), text.size());
        const auto token = text.substr(0, end);
        text.remove_prefix(end);
        ++field;
        if (field == 4) {
            havePPID =
                std::from_chars(token.data(), token.data() + token.size(), fields.ppid).ec == std::errc{};
        } else if (field == 22) {
            haveStart = std::from_chars(token.data(), token.data() + token.size(), fields.startTicks).ec ==
                        std::errc{};
            break;
        }
    }
    // A record that is cut short or does not parse gives nothing rather than fields left at zero.
    if (!havePPID || !haveStart) return std::nullopt;
    return fields;
}

std::optional<pid_t> parsePID(const char* name) {
    pid_t pid = 0;
    const std::string_view text(name);
    if (text.empty()) return std::nullopt;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return pid;
}

// Parent to children, for every process visible in /proc.
std::map<pid_t, std::vector<pid_t>> processTree() {
    std::map<pid_t, std::vector<pid_t>> children;
    DIR* dir = ::opendir("/proc");
    if (!dir) return children;
    while (const dirent* entry = ::readdir(dir)) {
        const auto pid = parsePID(entry->d_name);
        if (!pid) continue;
        if (const auto stat = readStat(*pid)) children[stat->ppid].push_back(*pid);
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives the ascending ids that childProcessIDs answers
    // with.
    for (auto& [parent, list] : children) std::sort(list.begin(), list.end());
    return children;
}

// With 10 the parent of 11 and 12, and 11 the parent of 13, root 10 gives 11, 12, 13. The map is
// gathered while processes come and go, so `seen` guards against repeats and loops. This process
// is never queued, so nothing is reached through it. The loop uses an index because `work` grows
// while it is walked.
std::vector<pid_t> descendantsIn(const std::map<pid_t, std::vector<pid_t>>& tree, pid_t root) {
    const pid_t self = ::getpid();
    std::vector<pid_t> work{root};
    std::set<pid_t> seen{root};
    std::vector<pid_t> result;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const auto it = tree.find(work[i]);
        if (it == tree.end()) continue;
        for (pid_t child : it->second) {
            if (child < 2 || child == self || !seen.insert(child).second) continue;
            result.push_back(child);
            work.push_back(child);
        }
    }
    return result;
}

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace

std::optional<ProcessStartTime> processStartTime(pid_t pid) {
    if (pid < 1) return std::nullopt;
    const auto stat = readStat(pid);
    if (!stat) return std::nullopt;
    // sysconf answers -1 on failure; the lower bound of 1 keeps the divisions below valid.
    static const auto ticksPerSecond = static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)));
    // At 100 ticks per second, 12345 ticks become 123 s and 45 * 1000000 / 100 = 450000 us.
    // Multiplying first keeps the fraction in integer arithmetic.
    return ProcessStartTime{stat->startTicks / ticksPerSecond,
                            (stat->startTicks % ticksPerSecond) * 1000000 / ticksPerSecond};
}

bool isProcessPresent(pid_t pid) {
    // kill takes 0 and negative numbers as process groups, not as single processes.
    if (pid < 1) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::vector<pid_t> childProcessIDs(pid_t pid) {
    const auto tree = processTree();
    const auto it = tree.find(pid);
    if (it == tree.end()) return {};
    std::vector<pid_t> result;
    for (pid_t child : it->second) {
        if (child > 0) result.push_back(child);
    }
    return result;
}

std::vector<pid_t> descendantProcessIDs(pid_t root) { return descendantsIn(processTree(), root); }

std::vector<DescendantSnapshot> descendantSnapshots(pid_t root) {
    std::vector<DescendantSnapshot> snapshots;
    for (pid_t pid : descendantProcessIDs(root)) {
        if (const auto start = processStartTime(pid)) snapshots.push_back({pid, *start});
    }
    return snapshots;
}

bool signalIfUnchanged(const DescendantSnapshot& snapshot, int signal) {
    if (snapshot.pid < 2) return false;
    // Opened before the start time is read: in the other order the number could change hands
    // between the test and the opening.
    const int pidfd = pidfdOpen(snapshot.pid);
    if (pidfd >= 0) {
        // The descriptor pins the process: if the start time matches now, the signal reaches
        // the process of the snapshot and no other.
        const bool same = processStartTime(snapshot.pid) == snapshot.startTime;
        const bool sent = same && pidfdSendSignal(pidfd, signal) == 0;
        ::close(pidfd);
        return sent;
    }
    // ESRCH means the process is gone. Any other failure, such as a kernel without this call, goes
    // on to the test by number.
    if (errno == ESRCH) return false;
    // Without process descriptors: the presence and start-time test just before the signal.
    if (!isProcessPresent(snapshot.pid) || processStartTime(snapshot.pid) != snapshot.startTime) return false;
    return ::kill(snapshot.pid, signal) == 0;
}

}  // namespace core::processtree
