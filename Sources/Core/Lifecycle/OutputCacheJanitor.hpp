#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/System/URL.hpp"

namespace core {

/// Remembers the output files handed out (for example to the clipboard) and deletes stale files
/// from the outputs folder without touching those still in use. `markCopied` and
/// `copiedFilePaths` may be called from any thread; `purge` runs on any thread and never throws.
namespace OutputCacheJanitor {

/// What `purge` needs of the file system; the defaults use the real one.
class FileManager {
  public:
    struct Attributes {
        bool isRegularFile = false;
        bool isSymbolicLink = false;
        std::optional<std::chrono::system_clock::time_point> modificationDate;
    };

    virtual ~FileManager() = default;

    /// The immediate entries of a folder, hidden ones included; nothing when it cannot be listed.
    virtual std::optional<std::vector<std::filesystem::path>> contentsOfDirectory(
        const std::filesystem::path& folder) const;
    /// The entry's own attributes (a symbolic link is not followed); nothing on failure.
    virtual std::optional<Attributes> attributes(const std::filesystem::path& entry) const;
    /// Removes one file (never a folder's contents); whether it worked.
    virtual bool removeItem(const std::filesystem::path& entry);

    /// The real file system.
    static FileManager& defaultManager();
};

/// Adds the path as given; the path overload is for callers that hold a file path already.
void markCopied(const std::filesystem::path& file);
/// Adds the path of a file URL; other URLs are ignored.
void markCopied(const URL& url);
/// A copy of the paths marked so far (entries are never removed).
std::set<std::string> copiedFilePaths();

/// Removes the regular files directly in `directory` (no folders, no symbolic links) older than
/// `retention` seconds at `now`, except those in `inUse` (compared after resolving symbolic links
/// and "." / ".."). Answers the removed entries in listing order; a folder that cannot be listed
/// gives an empty list.
std::vector<std::filesystem::path> purge(const std::filesystem::path& directory, double retention,
                                         std::chrono::system_clock::time_point now,
                                         const std::set<std::string>& inUse,
                                         FileManager& fileManager = FileManager::defaultManager());

}  // namespace OutputCacheJanitor
}  // namespace core
