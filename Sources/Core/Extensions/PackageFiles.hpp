#pragma once

#include <filesystem>

namespace core::packageFiles {

namespace fs = std::filesystem;

/// A fresh name in `folder` that the scan and the folder watcher ignore while an install, a
/// copy or an extraction is under way there (".install_staging_" and a new UUID).
fs::path stagingSibling(const fs::path& folder);

/// Removes the staging folders in `folder` that an install interrupted for good (the process
/// ended mid-way) left behind: those of this user that nobody holds locked. A staging folder in
/// use is locked by its install (files::FolderLock) and kept. Errors are ignored; answers how
/// many were removed.
std::size_t removeAbandonedStaging(const fs::path& folder);

/// Copies a file, or a folder with everything in it, to the new path `to`. Symbolic links inside
/// are copied as links, never followed. Throws std::filesystem::filesystem_error.
void copyItem(const fs::path& from, const fs::path& to);

/// Puts `fresh` at `destination` in one rename, so the destination is at no moment missing: an
/// item already there is swapped out to `fresh`'s path (the caller removes it there) or, when
/// nothing is there, `fresh` simply takes the name. Both paths lie in one folder. Throws
/// core::Error; on failure the destination is as it was.
void swapInto(const fs::path& fresh, const fs::path& destination);

/// Moves `fresh` to `destination` only when nothing is there. Throws core::Error (EEXIST when
/// the name is taken).
void moveIntoPlace(const fs::path& fresh, const fs::path& destination);

/// Removes a path and everything below it when it goes out of scope, ignoring errors.
class RemovalGuard {
  public:
    explicit RemovalGuard(fs::path path) : path_(std::move(path)) {}
    ~RemovalGuard();
    RemovalGuard(const RemovalGuard&) = delete;
    RemovalGuard& operator=(const RemovalGuard&) = delete;

  private:
    fs::path path_;
};

}  // namespace core::packageFiles
