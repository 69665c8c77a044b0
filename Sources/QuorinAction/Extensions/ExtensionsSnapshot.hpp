#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace app {

/// A cheap picture of everything in the extensions folder: per entry, its path relative to the
/// folder ("/"-joined) and a signature from `lstat` alone (type bits, size, inode, modification
/// time in nanoseconds; for a symbolic link also its target text). Links are never followed,
/// so what lies behind one (possibly outside the folder) is not watched. Folders have no entry
/// of their own; one that cannot be listed is "unreadable". ".DS_Store" entries and the
/// top-level staging folders of installs in progress are left out. No file is read.
struct ExtensionsSnapshot {
    std::map<std::string, std::string> files;

    /// None when `folder` (links in it resolved) is not a readable folder.
    static std::optional<ExtensionsSnapshot> build(const std::filesystem::path& folder);

    bool operator==(const ExtensionsSnapshot&) const = default;
};

}  // namespace app
