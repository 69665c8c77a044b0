#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

/// File-system helpers: the user's folders, path standardising, atomic writes and private
/// folders. Folders the system creates for itself are 0700, its private files 0600.
namespace core::files {

namespace fs = std::filesystem;

/// $HOME, else the password database's home folder.
fs::path homeDirectory();
/// "~" or "~/..." expanded to the home folder; other paths unchanged.
fs::path expandTilde(std::string_view path);

/// $XDG_CONFIG_HOME, else ~/.config.
fs::path configHome();
/// $XDG_STATE_HOME, else ~/.local/state.
fs::path stateHome();
/// A private per-user temporary folder, created 0700: $XDG_RUNTIME_DIR/velloq, else
/// ~/.cache/velloq/tmp. Never a predictable name in the shared /tmp.
fs::path userTemporaryDirectory();
/// Where `userTemporaryDirectory` is, without creating it.
fs::path userTemporaryDirectoryPath();

/// The last slash-separated component of a path text, trailing slashes ignored; "" for "/".
std::string lastPathComponent(std::string_view path);

/// "~" expanded, symbolic links resolved as far as the path exists, "." and ".." resolved,
/// no trailing separator. Works for paths that do not exist.
fs::path standardize(const fs::path& path);
/// Whether `path` is `base` or lies below it, compared by components after standardising both.
bool isWithin(const fs::path& path, const fs::path& base);

/// Creates the folder and missing parents; folders it creates get `mode`. Throws core::Error.
void createDirectories(const fs::path& folder, mode_t mode = 0700);

/// A folder only this user may enter: created 0700 (with missing parents) when absent; an
/// existing one owned by this user loses any group and other access; one owned by anybody else,
/// or something other than a folder, is refused with core::Error.
void ensurePrivateDirectory(const fs::path& folder);

/// The path a chain of symbolic links ends at (also when that target does not exist yet); the
/// path itself when it is no link. Throws core::Error on a loop or an unreadable link.
fs::path resolveLinks(const fs::path& path);

/// Writes through a new temporary file (O_EXCL), fsync, rename. A symbolic link is written
/// through: the temporary file and the rename are in the link target's folder, so the link
/// stays. The file ends with `mode`. Throws core::Error.
void atomicWrite(const fs::path& file, std::string_view data, mode_t mode = 0600);

/// Removes the temporary files that interrupted `atomicWrite`s of `file` left behind (only
/// names of that helper's own pattern); answers how many. The caller keeps other writers of
/// the file out meanwhile (see FolderLock), or it could remove a write in progress.
std::size_t removeStaleTemporaries(const fs::path& file);

/// Writes `data` (0600, flushed) to the new file `file` + `extension`, or, when that name is
/// taken, to `file` + `extension` + "-" + a unique suffix. Never replaces an existing file.
/// Answers the path written; throws core::Error.
fs::path writeBeside(const fs::path& file, std::string_view extension, std::string_view data);

/// What a path names, symbolic links followed. Only a regular file is handed on as a file to
/// read: a device, pipe or socket can block its reader or never end, and a folder has no bytes.
enum class ItemKind { missing, regularFile, other };
ItemKind itemKind(const fs::path& path);

/// The whole file; nothing when it cannot be read.
std::optional<std::string> readFile(const fs::path& file);
/// The whole file; nothing when it does not exist. Throws core::Error, with the errno as
/// code, when it exists but cannot be read (no descriptor left, no permission, an I/O error,
/// a folder in its place), so that callers never take an unreadable file for a missing one.
std::optional<std::string> readExistingFile(const fs::path& file);

/// An exclusive advisory lock (flock) on a folder, held for the object's life. Serialises the
/// read-modify-write cycles of processes sharing a file in that folder. Throws core::Error when
/// the folder cannot be opened. Not re-entrant: one holder per folder in a thread.
class FolderLock {
  public:
    explicit FolderLock(const fs::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

/// The whole of a regular file, opened without following a symbolic link at its name;
/// nothing for a link, a folder or any other kind of file, or when it cannot be read.
std::optional<std::string> readRegularFile(const fs::path& file);

/// Eight random upper-case hex characters, for temporary sibling names.
std::string uniqueSuffix();

}  // namespace core::files
