/*
 * Finds the user's folders, normalizes paths, and reads, writes and locks files through POSIX
 * calls. Writers create a new file exclusively, flush and close it, and then sync its folder;
 * atomicWrite also renames it over the target in between. Failures mostly surface as Error
 * carrying the errno value, while some readers answer an empty optional instead. The naming of
 * temporary files is shared by atomicWrite, which makes them, and removeStaleTemporaries, which
 * recognizes leftovers, so both must change together.
 */
#include "Core/System/Files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/System/Error.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/UUID.hpp"

namespace core::files {
namespace {

constexpr const char* kDomain = "Velloq.Files";

// The error number is a parameter, so a caller can pass a saved errno or pick a fitting one
// itself, such as ENOTDIR.
Error posixError(const std::string& what, const fs::path& path, int error) {
    return core::posixError(kDomain, what + " \"" + path.string() + "\"", error);
}

constexpr std::string_view kTemporaryInfix = ".tmp-";
// Must equal the length uniqueSuffix cuts, or removeStaleTemporaries would recognize no leftover.
constexpr std::size_t kSuffixLength = 8;

// ".<name>.tmp-XXXXXXXX": the sibling atomicWrite writes before the rename.
std::string temporaryPrefix(const fs::path& file) { return "." + file.filename().string() + std::string(kTemporaryInfix); }

// Strict on purpose of deletion: after the prefix, "0123ABCD" passes, while "0123abcd" or a longer
// tail does not, so similarly named files are kept.
bool isUniqueSuffix(std::string_view text) {
    return text.size() == kSuffixLength &&
           text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// Owns one descriptor and closes it on every way out, including exceptions. It cannot be copied,
// since a second close could hit an unrelated file that was given the same number. A negative
// value means a failed open and is left alone.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, answering the close's errno (0 when it worked): a failed close can mean
    // that written data did not reach the disk.
    int close() {
        const int result = ::close(fd_);
        // Cleared even after a failed close, so the destructor does not close the number again.
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// One write may take only part of the data, so the loop continues from the count written so far.
// The path serves the error message alone.
void writeAll(int fd, std::string_view data, const fs::path& path) {
    std::size_t written = 0;
    while (written < data.size()) {
        const auto n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw posixError("Cannot write", path, errno);
        }
        written += std::size_t(n);
    }
}

// Best effort: the file is already in place when this runs, so a failure here is not reported.
void syncFolder(const fs::path& folder) {
    if (const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
}

// A relative value is treated like an unset one, so the result never depends on the working
// directory.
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

// Only "~" and "~/..." are expanded; "~name/x" comes back unchanged.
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

// Only computes the path; userTemporaryDirectory also creates the folder and checks its owner and
// mode.
fs::path userTemporaryDirectoryPath() {
    if (auto runtime = envPath("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime / "velloq";
    return homeDirectory() / ".cache" / "velloq" / "tmp";
}

fs::path userTemporaryDirectory() {
    fs::path folder = userTemporaryDirectoryPath();
    ensurePrivateDirectory(folder);
    return folder;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are gone by now, so "/a/b//" gives "b", while "/" and "//" give an empty
    // string.
    if (path == "/") return "";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

fs::path standardize(const fs::path& path) {
    fs::path expanded = expandTilde(path.string());
    std::error_code ec;
    // Resolves links in the part of the path that exists and normalizes the rest, so a path not
    // yet created works too. On an error only the text is normalized.
    fs::path resolved = fs::weakly_canonical(expanded, ec);
    if (ec) resolved = expanded.lexically_normal();
    resolved = resolved.lexically_normal();
    auto text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

// Compares whole components rather than characters: "/home/ab" is not within "/home/a". A path
// counts as within itself.
bool isWithin(const fs::path& path, const fs::path& base) {
    const auto p = standardize(path);
    const auto b = standardize(base);
    auto pi = p.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++pi) {
        if (pi == p.end() || *pi != *bi) return false;
    }
    return true;
}

// Creates missing parents first, each with the same mode. A folder that already exists at the
// start keeps its mode.
void createDirectories(const fs::path& folder, mode_t mode) {
    if (folder.empty()) throw Error(kDomain, EINVAL, "Cannot create a folder with an empty path.");
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw posixError("Not a folder:", folder, ENOTDIR);
        return;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) createDirectories(folder.parent_path(), mode);
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) throw posixError("Cannot create folder", folder, errno);
    // mkdir honours the umask; the requested mode is what the folder must have.
    ::chmod(folder.c_str(), mode);
}

// Missing folders are created with 0700; an existing one must belong to the effective user and
// loses its group and other bits.
void ensurePrivateDirectory(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) throw posixError("Cannot inspect folder", folder, errno);
        createDirectories(folder, 0700);
        if (::stat(folder.c_str(), &st) != 0) throw posixError("Cannot inspect folder", folder, errno);
    }
    if (!S_ISDIR(st.st_mode)) throw posixError("Not a folder:", folder, ENOTDIR);
    // Another user's folder could be emptied or read by them whatever its mode says.
    if (st.st_uid != ::geteuid()) {
        throw Error(kDomain, EPERM, "The folder \"" + folder.string() + "\" belongs to another user.");
    }
    // Owner bits stay as they are: 0755 becomes 0700, and 0550 becomes 0500.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), st.st_mode & 0700) != 0) {
        throw posixError("Cannot restrict access to", folder, errno);
    }
}

// Follows links in the last component by hand and returns the first path that is not a link, even
// if nothing exists there. Without this, the rename in atomicWrite would replace the link itself
// instead of the file it points to.
fs::path resolveLinks(const fs::path& path) {
    fs::path current = path;
    // The kernel's own limit on links followed in one lookup.
    for (int followed = 0; followed <= 40; ++followed) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // Some file systems report size 0 for a link, hence the fallback of 4096.
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const auto length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) throw posixError("Cannot read the link", current, errno);
        target.resize(std::size_t(length));
        const fs::path next(target);
        // A relative target counts from the link's own folder: "/a/b/link" holding "../c" leads to
        // "/a/c".
        current = next.is_absolute() ? next : (current.parent_path() / next).lexically_normal();
    }
    throw posixError("Cannot follow the links of", path, ELOOP);
}

// Readers see either the old contents or the new, never a part, because the data reaches the
// target's name only through the rename. If any step before that fails, the temporary is removed
// and the old file stays.
void atomicWrite(const fs::path& file, std::string_view data, mode_t mode) {
    const auto target = resolveLinks(file);
    const auto folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // In the target's own folder, because a rename cannot cross file systems.
    const auto temporary = folder / (temporaryPrefix(target) + uniqueSuffix());
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) throw posixError("Cannot create", temporary, errno);
    try {
        writeAll(fd.get(), data, target);
        // The mode given to open is reduced by the umask; this sets it exactly.
        if (::fchmod(fd.get(), mode) != 0) throw posixError("Cannot set permissions of", target, errno);
        // Must precede the rename, or a crash could leave the new name pointing at data that never
        // reached the disk.
        if (::fsync(fd.get()) != 0) throw posixError("Cannot flush", target, errno);
        if (const int error = fd.close(); error != 0) throw posixError("Cannot close", target, error);
        if (::rename(temporary.c_str(), target.c_str()) != 0) throw posixError("Cannot replace", target, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable.
    syncFolder(folder);
}

// Removes what interrupted atomicWrite calls left behind and returns the number removed. It cannot
// tell a leftover from a write still under way, so it must not run beside atomicWrite for the same
// file.
std::size_t removeStaleTemporaries(const fs::path& file) {
    const auto target = resolveLinks(file);
    const auto folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const auto prefix = temporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    // Names are collected first and deleted after the listing is closed, so the folder does not
    // change while it is read.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with(prefix) && isUniqueSuffix(name.substr(prefix.size()))) stale.emplace_back(name);
    }
    ::closedir(dir);
    std::size_t removed = 0;
    for (const auto& name : stale) {
        if (::unlinkat(AT_FDCWD, (folder / name).c_str(), 0) == 0) ++removed;
    }
    return removed;
}

// Never overwrites: "a.json" with ".bak" gives "a.json.bak", and if that name is taken,
// "a.json.bak-" plus a suffix. Returns the path actually written.
fs::path writeBeside(const fs::path& file, std::string_view extension, std::string_view data) {
    auto candidate = fs::path(file).concat(extension);
    for (int attempt = 0; attempt < 16; ++attempt) {
        Descriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno != EEXIST) throw posixError("Cannot create", candidate, errno);
            // Built from the original name each time, so suffixes do not pile up.
            candidate = fs::path(file).concat(extension).concat("-" + uniqueSuffix());
            continue;
        }
        try {
            writeAll(fd.get(), data, candidate);
            if (::fsync(fd.get()) != 0) throw posixError("Cannot flush", candidate, errno);
            if (const int error = fd.close(); error != 0) throw posixError("Cannot close", candidate, error);
        } catch (...) {
            ::unlink(candidate.c_str());
            throw;
        }
        syncFolder(candidate.parent_path());
        return candidate;
    }
    throw posixError("Cannot find a free name beside", file, EEXIST);
}

// Follows links, and counts any failure of stat as missing.
ItemKind itemKind(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return ItemKind::missing;
    return S_ISREG(st.st_mode) ? ItemKind::regularFile : ItemKind::other;
}

// Folds every Error into an empty result; use readExistingFile where an absent file and an
// unreadable one must be told apart.
std::optional<std::string> readFile(const fs::path& file) {
    try {
        return readExistingFile(file);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> readExistingFile(const fs::path& file) {
    // Non-blocking, so a pipe put in the file's place cannot hang the open.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw posixError("Cannot open", file, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw posixError("Cannot inspect", file, errno);
    if (S_ISDIR(st.st_mode)) throw posixError("Cannot read", file, EISDIR);
    if (!S_ISREG(st.st_mode)) throw Error(kDomain, EINVAL, "\"" + file.string() + "\" is not a regular file.");
    std::string contents;
    // Only a hint: the loop reads to the end, so a file that grows meanwhile is still read on.
    contents.reserve(std::size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const auto n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw posixError("Cannot read", file, errno);
        }
        if (n == 0) break;
        contents.append(buffer, std::size_t(n));
    }
    return contents;
}

// Waits until no one else holds the lock. It belongs to this open descriptor, so a second
// FolderLock on the same folder blocks even within one process, and a thread taking it twice waits
// forever.
FolderLock::FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw posixError("Cannot lock folder", folder, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // Saved because close may change errno. The descriptor is closed by hand, since no
        // destructor runs when a constructor throws.
        const int error = errno;
        ::close(fd_);
        throw posixError("Cannot lock folder", folder, error);
    }
}

FolderLock::~FolderLock() {
    ::close(fd_);  // closing releases the lock
}

// Unlike readFile, refuses a link in the last component. Failed system calls give an empty
// optional, and a partial read is discarded.
std::optional<std::string> readRegularFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Makes a clash unlikely, not impossible, which is why the callers here open with O_EXCL.
std::string uniqueSuffix() { return makeUUID().substr(0, 8); }

}  // namespace core::files
