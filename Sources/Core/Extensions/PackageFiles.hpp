#pragma once

#include <filesystem>

namespace core::packageFiles {

namespace fs = std::filesystem;

/// A fresh folder in `folder` that the scan and the folder watcher ignore while an install, a
/// copy or an extraction is under way there (".install_staging_" and a new UUID). Everything an
/// install writes before its final rename lies inside it, files as well as folders, so that it
/// is locked for as long as it is in use and removed with everything in it when it ends,
/// whatever became of the work. Throws core::Error when it cannot be made.
class StagingFolder {
  public:
    explicit StagingFolder(const fs::path& folder);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    int fd_ = -1;
};

/// Removes what installs interrupted for good (the process ended mid-way) left behind in
/// `folder`: the staging folders of this user that nobody holds locked, and staging files (as
/// earlier versions left them). A staging folder in use is locked by its install and kept.
/// Errors are ignored; answers how many were removed.
std::size_t removeAbandonedStaging(const fs::path& folder);

/// Copies a file, or a folder with everything in it, to the new path `to`. Symbolic links inside
/// are copied as links, never followed. Throws std::filesystem::filesystem_error.
void copyItem(const fs::path& from, const fs::path& to);

/// Puts `fresh` at `destination` in one rename, so the destination is at no moment missing: an
/// item already there is swapped out to `fresh`'s path (the caller removes it there) or, when
/// nothing is there, `fresh` simply takes the name. `fresh` lies in a staging folder on the
/// destination's file system. Throws core::Error; on failure the destination is as it was.
void swapInto(const fs::path& fresh, const fs::path& destination);

/// Moves `fresh` to `destination` only when nothing is there. Throws core::Error (EEXIST when
/// the name is taken).
void moveIntoPlace(const fs::path& fresh, const fs::path& destination);

}  // namespace core::packageFiles
