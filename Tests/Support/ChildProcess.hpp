#pragma once

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

/// Runs `body` in a forked child and answers its exit status, or 128 + the signal that ended
/// it. The child reports failed checks on stderr (gtest assertions do not reach the parent).
inline int runInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        int status = 1;
        try {
            status = body();
        } catch (...) {
            std::fprintf(stderr, "child: uncaught exception\n");
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

/// Runs `body(0)` … `body(count - 1)` in as many children at once and answers their exit
/// statuses (as `runInChild`), in that order.
inline std::vector<int> runInChildrenAtOnce(int count, const std::function<int(int)>& body) {
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int status = body(index);
            std::fflush(nullptr);
            ::_exit(status);
        }
        children.push_back(child);
    }
    std::vector<int> statuses;
    for (pid_t child : children) {
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) {
            statuses.push_back(-1);
        } else {
            statuses.push_back(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
        }
    }
    return statuses;
}

/// A check inside a child: prints what failed and answers 1, else 0.
inline int childCheck(bool condition, const char* what) {
    if (condition) return 0;
    std::fprintf(stderr, "child check failed: %s\n", what);
    return 1;
}

/// Makes file permissions bind this process even when it runs as root, by dropping the
/// capabilities that bypass them. For forked children only: it cannot be undone.
inline bool dropFileAccessOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

/// Lowers the descriptor limit to `limit` and opens descriptors until none is left (EMFILE).
/// Answers the descriptors opened, so the caller can close some again.
inline std::vector<int> exhaustDescriptors(rlim_t limit = 64) {
    rlimit current{};
    ::getrlimit(RLIMIT_NOFILE, &current);
    current.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &current);
    std::vector<int> opened;
    for (;;) {
        const int fd = ::dup(STDIN_FILENO);
        if (fd < 0) break;
        opened.push_back(fd);
    }
    return opened;
}

/// Starts `writer` in a child, which calls `committed(step)` after each step it finished (steps
/// increase), and kills the child with SIGKILL at a random moment after its first step, so the
/// kill lands anywhere in a later one. Answers the last step the child reported, or -1 when
/// the child ended before reporting one.
inline long killWhileWriting(const std::function<void(const std::function<void(long)>& committed)>& writer,
                             std::mt19937& random) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        writer([&](long step) {
            if (::write(fds[1], &step, sizeof step) != sizeof step) ::_exit(1);
        });
        ::_exit(0);
    }
    ::close(fds[1]);
    long last = -1;
    long step = 0;
    if (child > 0 && ::read(fds[0], &step, sizeof step) == sizeof step) {
        last = step;
        // Busy-wait a random moment (up to 12 ms, a few writes) so the kill hits every phase.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(std::uniform_int_distribution<int>(0, 12000)(random));
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(child, SIGKILL);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
        }
    }
    while (::read(fds[0], &step, sizeof step) == sizeof step) last = step;
    ::close(fds[0]);
    return last;
}

}  // namespace testsupport
