#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace apptest {

/// Gives the test process, and every program it starts afterwards, journal folders of its own:
/// empty file systems over the journal's socket and storage folders in a private mount
/// namespace, so neither the host's journal nor its records are seen. `startJournald()` then
/// runs a systemd-journald of the test's own there. Needs root (a new mount namespace); the
/// host is never changed. Stops the journald it started when destroyed.
class PrivateJournal {
public:
    PrivateJournal() = default;
    ~PrivateJournal() {
        if (journald_ > 0) {
            ::kill(journald_, SIGTERM);
            int status = 0;
            ::waitpid(journald_, &status, 0);
        }
    }
    PrivateJournal(const PrivateJournal&) = delete;
    PrivateJournal& operator=(const PrivateJournal&) = delete;

    /// Hides the host's journal. Answers why it could not, nothing when it did.
    std::optional<std::string> isolate() {
        if (::unshare(CLONE_NEWNS) != 0) {
            return "a private mount namespace needs root (unshare: " + std::string(std::strerror(errno)) + ")";
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return "cannot make the mounts private: " + std::string(std::strerror(errno));
        }
        for (const char* folder : {"/run/systemd", "/run/log", "/var/log/journal"}) {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
                return std::string("cannot mount over ") + folder + ": " + std::strerror(errno);
            }
        }
        return std::nullopt;
    }

    /// Starts systemd-journald in the isolated folders and waits (at most 10 s) for its socket.
    bool startJournald() {
        static constexpr const char* program = "/lib/systemd/systemd-journald";
        std::error_code error;
        std::filesystem::create_directories("/run/systemd/journal", error);
        if (::access(program, X_OK) != 0) return false;
        journald_ = ::fork();
        if (journald_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(program, program, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (journald_ < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            struct stat st {};
            if (::stat("/run/systemd/journal/socket", &st) == 0 && S_ISSOCK(st.st_mode)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    pid_t journald_ = -1;
};

}  // namespace apptest
