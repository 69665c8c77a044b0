/*
 * Keeps a process-wide set of paths that were handed out, and deletes old files that lie directly
 * in a folder. The two halves share no state: `purge` never reads the recorded set, so a caller
 * that wants marked files kept passes the result of `copiedFilePaths` as `inUse`. Listing,
 * attributes and removal go through the `FileManager` argument, while path normalization asks the
 * real file system directly. The mutex guards only the set and is not held during a purge.
 */
#include "Core/Lifecycle/OutputCacheJanitor.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <system_error>

namespace core::OutputCacheJanitor {

namespace fs = std::filesystem;

namespace {

struct CopiedFiles {
    std::mutex mutex;
    std::set<std::string> paths;
};

CopiedFiles& copiedFiles() {
    static CopiedFiles state;
    return state;
}

// Symbolic links resolved as far as the path exists, "." and ".." removed, so a path recorded
// through a linked folder names the same file as the folder listing.
std::string normalized(const fs::path& path) {
    std::error_code ec;
    auto resolved = fs::weakly_canonical(path, ec);
    // Resolution can fail, for instance on a folder that may not be searched. The purely textual
    // form then still gives both sides of the comparison a common shape.
    if (ec) resolved = fs::absolute(path, ec).lexically_normal();
    return resolved.lexically_normal().string();
}

}  // namespace

std::optional<std::vector<fs::path>> FileManager::contentsOfDirectory(const fs::path& folder) const {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        entries.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops before its
    // own check. Without this test a partial listing would pass for a complete one.
    if (ec) return std::nullopt;
    return entries;
}

std::optional<FileManager::Attributes> FileManager::attributes(const fs::path& entry) const {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return std::nullopt;
    Attributes attributes;
    attributes.isRegularFile = S_ISREG(st.st_mode);
    attributes.isSymbolicLink = S_ISLNK(st.st_mode);
    attributes.modificationDate =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return attributes;
}

bool FileManager::removeItem(const fs::path& entry) {
    // unlink, never a recursive removal: an entry that turned into a folder meanwhile stays.
    return ::unlink(entry.c_str()) == 0;
}

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

void markCopied(const fs::path& file) {
    auto& state = copiedFiles();
    std::lock_guard lock(state.mutex);
    state.paths.insert(file.string());
}

void markCopied(const URL& url) {
    if (!url.isFileURL()) return;
    markCopied(url.filePath());
}

std::set<std::string> copiedFilePaths() {
    auto& state = copiedFiles();
    std::lock_guard lock(state.mutex);
    return state.paths;
}

std::vector<fs::path> purge(const fs::path& directory, double retention,
                            std::chrono::system_clock::time_point now, const std::set<std::string>& inUse,
                            FileManager& fileManager) {
    std::vector<fs::path> removed;
    const auto entries = fileManager.contentsOfDirectory(directory);
    if (!entries) return removed;
    std::set<std::string> protectedPaths;
    // Done once before the loop, because each normalization touches the disk.
    for (const auto& path : inUse) protectedPaths.insert(normalized(path));
    for (const auto& entry : *entries) {
        const auto attributes = fileManager.attributes(entry);
        if (!attributes || !attributes->isRegularFile || attributes->isSymbolicLink) continue;
        if (!attributes->modificationDate) continue;
        const std::chrono::duration<double> age = now - *attributes->modificationDate;
        // With a retention of 3600, an age of exactly 3600 seconds stays and 3600.5 goes. The
        // negated form also keeps the file when the comparison involves NaN.
        if (!(age.count() > retention)) continue;
        if (protectedPaths.count(normalized(entry)) != 0) continue;
        // A failed removal is left out of the result and does not stop the loop.
        if (fileManager.removeItem(entry)) removed.push_back(entry);
    }
    return removed;
}

}  // namespace core::OutputCacheJanitor
