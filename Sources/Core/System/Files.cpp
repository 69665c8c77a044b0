#include "Core/System/Files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Core/System/Error.hpp"
#include "Core/System/UUID.hpp"

namespace core::files {
namespace {

constexpr const char* kDomain = "Velloq.Files";

Error posixError(const std::string& what, const fs::path& path, int error) {
    return Error(kDomain, error, what + " \"" + path.string() + "\": " + std::strerror(error));
}

fs::path envPath(const char* name) {
    const char* value = std::getenv(name);
    if (value && *value == '/') return fs::path(value);
    return {};
}

}  // namespace

fs::path homeDirectory() {
    if (auto home = envPath("HOME"); !home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/");
}

fs::path expandTilde(std::string_view path) {
    if (path == "~") return homeDirectory();
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/') return homeDirectory() / fs::path(path.substr(2));
    return fs::path(path);
}

fs::path configHome() {
    if (auto p = envPath("XDG_CONFIG_HOME"); !p.empty()) return p;
    return homeDirectory() / ".config";
}

fs::path stateHome() {
    if (auto p = envPath("XDG_STATE_HOME"); !p.empty()) return p;
    return homeDirectory() / ".local" / "state";
}

fs::path userTemporaryDirectoryPath() {
    if (auto runtime = envPath("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime / "velloq";
    return homeDirectory() / ".cache" / "velloq" / "tmp";
}

fs::path userTemporaryDirectory() {
    fs::path folder = userTemporaryDirectoryPath();
    createDirectories(folder, 0700);
    return folder;
}

fs::path standardize(const fs::path& path) {
    fs::path expanded = expandTilde(path.string());
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(expanded, ec);
    if (ec) resolved = expanded.lexically_normal();
    resolved = resolved.lexically_normal();
    auto text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

bool isWithin(const fs::path& path, const fs::path& base) {
    const auto p = standardize(path);
    const auto b = standardize(base);
    auto pi = p.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++pi) {
        if (pi == p.end() || *pi != *bi) return false;
    }
    return true;
}

void createDirectories(const fs::path& folder, mode_t mode) {
    if (folder.empty()) throw Error(kDomain, EINVAL, "Cannot create a folder with an empty path.");
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw posixError("Not a folder:", folder, ENOTDIR);
        return;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) createDirectories(folder.parent_path(), mode);
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) throw posixError("Cannot create folder", folder, errno);
    // mkdir honours the umask; the requested mode is what the folder must have.
    ::chmod(folder.c_str(), mode);
}

void atomicWrite(const fs::path& file, std::string_view data, mode_t mode) {
    const auto folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const auto temporary = folder / ("." + file.filename().string() + ".tmp-" + uniqueSuffix());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw posixError("Cannot create", temporary, errno);
    auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw posixError(what, file, error);
    };
    std::size_t written = 0;
    while (written < data.size()) {
        const auto n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write");
        }
        written += std::size_t(n);
    }
    if (::fchmod(fd, mode) != 0) fail("Cannot set permissions of");
    if (::fsync(fd) != 0) fail("Cannot flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw posixError("Cannot close", file, error);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw posixError("Cannot replace", file, error);
    }
    // Make the rename itself durable.
    if (const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
}

ItemKind itemKind(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return ItemKind::missing;
    return S_ISREG(st.st_mode) ? ItemKind::regularFile : ItemKind::other;
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(buffer).str();
}

std::string uniqueSuffix() { return makeUUID().substr(0, 8); }

}  // namespace core::files
