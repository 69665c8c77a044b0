/*
 * Installs files and folders by renaming a prepared item to its destination, so a half-written one
 * does not appear there. New content is gathered in a StagingFolder, whose lock marks it as in
 * use; swapInto() replaces an existing item and moveIntoPlace() refuses to.
 * removeAbandonedStaging() clears staging whose lock is no longer held, as after a crash.
 */
#include "Core/Extensions/PackageFiles.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/fs.h>
#include <stdio.h>

#include <cerrno>

#include "Core/System/Posix.hpp"
#include "Core/System/UUID.hpp"

namespace core::packageFiles {

namespace {

constexpr const char* kDomain = "Velloq.Files";

// Returns 0, or -1 with the reason in errno, which callers must save before another call
// overwrites it.
int renameWith(const fs::path& from, const fs::path& to, unsigned int flags) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

}  // namespace

// The name prefix must stay the same as the one removeAbandonedStaging() looks for.
StagingFolder::StagingFolder(const fs::path& folder) : path_(folder / (".install_staging_" + makeUUID())) {
    if (::mkdir(path_.c_str(), 0700) != 0) throw posixError(kDomain, "Cannot create \"" + path_.string() + "\"", errno);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Locked before anything is put in it: start-up cleaning takes only unlocked folders.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
        // Saved first, as close() and rmdir() may change errno. The cleanup is done by hand
        // because the destructor does not run when a constructor throws.
        const int error = errno;
        if (fd_ >= 0) ::close(fd_);
        ::rmdir(path_.c_str());
        throw posixError(kDomain, "Cannot lock \"" + path_.string() + "\"", error);
    }
}

StagingFolder::~StagingFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    ::close(fd_);  // closing releases the lock, once nothing is left to take
}

std::size_t removeAbandonedStaging(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto path = it->path();
        if (!path.filename().string().starts_with(".install_staging_")) continue;
        // O_NONBLOCK keeps the open from hanging on a named pipe, and O_NOFOLLOW makes it fail on
        // a symbolic link.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        // Busy: an install of this or another running instance is using it.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // A separate code, because an error in `ec` would end the loop; one failed removal only
        // goes uncounted.
        std::error_code removeError;
        fs::remove_all(path, removeError);
        if (!removeError) ++removed;
    }
    return removed;
}

void copyItem(const fs::path& from, const fs::path& to) {
    if (fs::is_directory(from)) {
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } else {
        fs::copy_file(from, to);
    }
}

// After replacing an existing item, the old one lies at `fresh`, whichever path was taken.
void swapInto(const fs::path& fresh, const fs::path& destination) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(destination, ec))) return moveIntoPlace(fresh, destination);
    if (renameWith(fresh, destination, RENAME_EXCHANGE) == 0) return;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) {
        throw posixError(kDomain, "Cannot replace \"" + destination.string() + "\"", error);
    }
    // A file system without exchanging renames: set the old item aside (in the locked staging
    // folder beside `fresh`), and put it back when the new one cannot take its place.
    const auto aside = fresh.parent_path() / (".aside_" + makeUUID());
    if (::rename(destination.c_str(), aside.c_str()) != 0) {
        throw posixError(kDomain, "Cannot replace \"" + destination.string() + "\"", errno);
    }
    if (::rename(fresh.c_str(), destination.c_str()) != 0) {
        // Kept because the rename that restores the old item can overwrite errno.
        const int failed = errno;
        ::rename(aside.c_str(), destination.c_str());
        throw posixError(kDomain, "Cannot replace \"" + destination.string() + "\"", failed);
    }
    ::rename(aside.c_str(), fresh.c_str());
}

void moveIntoPlace(const fs::path& fresh, const fs::path& destination) {
    if (renameWith(fresh, destination, RENAME_NOREPLACE) == 0) return;
    int error = errno;
    std::error_code ec;
    // EINVAL can mean the flag is unsupported, so existence is checked separately; symlink_status
    // makes a dangling link count as present.
    if (error == EINVAL && !fs::exists(fs::symlink_status(destination, ec))) {
        if (::rename(fresh.c_str(), destination.c_str()) == 0) return;
        error = errno;
    }
    throw posixError(kDomain, "Cannot move into \"" + destination.string() + "\"", error);
}

}  // namespace core::packageFiles
