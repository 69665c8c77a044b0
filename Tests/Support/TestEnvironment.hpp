#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

/// Points HOME, the XDG folders and TMPDIR at a fresh folder for the life of the object, and the
/// system bus at none.
class IsolatedHome {
public:
    IsolatedHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloq-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        const auto home = root_ / "home";
        std::filesystem::create_directories(home);
        for (const char* sub : {".config", ".local/state", ".cache", "run", "tmp"}) {
            std::filesystem::create_directories(home / sub);
        }
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
        // Code that asks the system bus (sleep and wake notices) must not reach the machine's:
        // a bus that is not there, until a DesktopSession offers its private one.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (home / "run/no-system-bus").string()).c_str(), 1);
    }
    ~IsolatedHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

/// The test process's home folder (set by IsolatedHome).
inline std::filesystem::path home() { return std::filesystem::path(std::getenv("HOME")); }

/// Whether any file under `folder` holds `text` in the clear (a secret must never be found).
inline bool anyFileHolds(const std::filesystem::path& folder, const std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream file(it->path(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (content.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace testsupport
