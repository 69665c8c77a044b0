#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

/// A real temporary folder that is removed with everything below it.
class TempTree {
  public:
    TempTree() {
        // Under the system's /tmp, not the test's private temporary folder: an unprivileged reader
        // (see withoutPrivileges) must be able to reach the tree. mkdtemp's name is unpredictable.
        std::string pattern = "/tmp/velloq-pkg-XXXXXX";
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::permissions(root_, std::filesystem::perms(0755));
    }
    ~TempTree() {
        // Folders made unreadable by a test must be opened again before they can be removed.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }

    std::filesystem::path write(const std::string& relative, const std::string& bytes) const {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        ::chmod(file.c_str(), 0644);
        return file;
    }
    void folder(const std::string& relative) const { std::filesystem::create_directories(root_ / relative); }
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        ASSERT_EQ(::symlink(target.c_str(), (root_ / relative).c_str()), 0);
    }

  private:
    std::filesystem::path root_;
};

/// Runs `check` where file permissions hold: as root (which reads everything) it runs in a child
/// process that has dropped to the unprivileged user. Returns what `check` returned (0 to 99).
inline int withoutPrivileges(const std::function<int()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 100) << "the unprivileged check could not run";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace testsupport
