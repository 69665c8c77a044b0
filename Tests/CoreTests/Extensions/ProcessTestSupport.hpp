#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

/// Polls `condition` until it holds or `limit` passes; the answer is the last evaluation.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct ProcStat {
    char state = '?';
    pid_t ppid = 0;
};

// Read with plain calls: a process that ends during the read makes it fail with ESRCH.
inline std::optional<ProcStat> procStat(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const std::string text(buffer, static_cast<std::size_t>(n));
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    ProcStat stat;
    rest >> stat.state >> stat.ppid;
    if (!rest) return std::nullopt;
    return stat;
}

/// Gone, or only a zombie left for whoever inherited it.
inline bool processEnded(pid_t pid) {
    const auto stat = procStat(pid);
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

/// Calls `visit` with the number of every process /proc lists now.
inline void forEachProcess(const std::function<void(pid_t)>& visit) {
    DIR* dir = ::opendir("/proc");
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        pid_t pid = 0;
        const std::string_view name(entry->d_name);
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
        visit(pid);
    }
    ::closedir(dir);
}

/// Children of this test process that ended and were never reaped.
inline std::vector<pid_t> zombieChildren() {
    std::vector<pid_t> zombies;
    forEachProcess([&zombies](pid_t pid) {
        if (const auto stat = procStat(pid); stat && stat->ppid == ::getpid() && stat->state == 'Z') {
            zombies.push_back(pid);
        }
    });
    return zombies;
}

/// The number a script wrote into `file`, once it is there.
inline std::optional<pid_t> readPID(const std::filesystem::path& file) {
    std::optional<pid_t> result;
    eventually([&] {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 1) result = pid;
        return result.has_value();
    });
    return result;
}

/// Live processes (zombies have no environment left) whose environment holds `entry`
/// ("NAME=value") exactly.
inline std::vector<pid_t> processesWithEnvironment(const std::string& entry) {
    std::vector<pid_t> found;
    forEachProcess([&](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::string variable;
        while (std::getline(in, variable, '\0')) {
            if (variable == entry) {
                found.push_back(pid);
                return;
            }
        }
    });
    return found;
}

}  // namespace testsupport
