#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// Points HOME, the XDG folders and TMPDIR at a fresh folder for the life of the object, and the
/// system bus at none; the variables are given back their values when it ends, so a later object
/// in the same process does not ask for a temporary folder inside the removed one.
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
        set("HOME", home);
        set("XDG_CONFIG_HOME", home / ".config");
        set("XDG_STATE_HOME", home / ".local/state");
        set("XDG_CACHE_HOME", home / ".cache");
        set("XDG_RUNTIME_DIR", home / "run");
        set("TMPDIR", home / "tmp");
        // Code that asks the system bus (sleep and wake notices) must not reach the machine's:
        // a bus that is not there, until a DesktopSession offers its private one.
        set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home / "run/no-system-bus").string());
    }
    ~IsolatedHome() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    void set(const std::string& name, const std::filesystem::path& value) {
        const char* before = std::getenv(name.c_str());
        saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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
