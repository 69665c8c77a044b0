/*
 * Finds, reads, decodes and writes the manifest files of the packages in an extensions folder.
 * Reading runs through readRegularFile, which bounds file type and size, then decodeManifest,
 * which parses; both throw, while readManifest turns such a failure into nothing so that a scan
 * can pass over a broken package. The two scans, locateManifest and manifest, list the folder anew
 * on each call, since nothing is cached. The only shared state is the set of mutexes taken by
 * writeManifest; readers take none and depend on the file being replaced atomically.
 */
#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include "Core/Log.hpp"
#include "Core/System/Files.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFilesDomain = "Velloq.Files";

Error readError(const fs::path& file, int error) {
    return Error(kFilesDomain, error, "Cannot read \"" + file.string() + "\": " + std::strerror(error));
}

// Opens without blocking so that a pipe or device under a manifest name cannot stall a scan.
std::string readRegularFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw readError(file, errno);
    struct stat st {};
    // Asks the open descriptor, not the path, so type and size belong to the very file that is
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw readError(file, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // No system call has failed here, so errno holds nothing useful and a code is chosen by
        // hand.
        throw readError(file, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    const auto tooLarge = [&file] {
        return Error(kFilesDomain, EFBIG,
                     "The manifest \"" + file.filename().string() + "\" is larger than the limit of " +
                         std::to_string(ExtensionManifestStore::maxManifestBytes / 1024) + " KB.");
    };
    // Refuses before any memory is reserved for the reported size.
    if (st.st_size > ExtensionManifestStore::maxManifestBytes) {
        ::close(fd);
        throw tooLarge();
    }
    std::string contents;
    contents.reserve(std::size_t(st.st_size));
    char buffer[65536];
    // The limit is tested before each read, including the one that finds the end, so the last
    // chunk is checked too. At most one 65536-byte buffer beyond the limit is held before the
    // refusal; a file of exactly the limit passes.
    for (;;) {
        // The file may grow after the size was looked at.
        if (std::int64_t(contents.size()) > ExtensionManifestStore::maxManifestBytes) {
            ::close(fd);
            throw tooLarge();
        }
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data arrived; the same read is simply
            // repeated.
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw readError(file, error);
        }
        if (n == 0) break;
        contents.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return contents;
}

// Writers of one file take the same lock; a small fixed set of stripes keeps this bounded.
std::mutex& writeLock(const fs::path& file) {
    static std::array<std::mutex, 32> stripes;
    std::error_code ec;
    // Normalised so that spellings such as "a/../b.json" and "b.json" pick the same stripe. Two
    // unrelated files may share a stripe too, which costs only waiting.
    const auto key = fs::absolute(file, ec).lexically_normal().string();
    return stripes[std::hash<std::string>{}(key) % stripes.size()];
}

// The immediate entries of a folder, hidden ones included, in listing order.
std::optional<std::vector<fs::path>> listFolder(const fs::path& folder, std::error_code& ec) {
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        entries.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // looking at ec. This check keeps a partial listing from passing as a complete one.
    if (ec) return std::nullopt;
    return entries;
}

// Follows symbolic links, so a linked package folder counts; a path that cannot be examined counts
// as no folder.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// An action whose source is not an extension package yields its own id, which the scan then
// compares with manifest identifiers.
std::string packageIDSought(const Action& action) {
    const auto chrome = action.chrome();
    if (const auto* package = std::get_if<ActionChrome::Source::ExtensionPkg>(&chrome.source().value)) {
        return package->packageID;
    }
    return action.id();
}

// Walks depth first, building each id from its parent's. Under "com.a.tools" a sub-action with id
// "x" becomes "com.a.tools.x", and one without an id at index 1 becomes "com.a.tools.1". Unlike a
// top-level id, a sub-action's id gets the prefix even when it contains a dot.
bool subActionsHold(const std::vector<ExtensionActionMetadata>& subActions, const std::string& parent,
                    const std::string& actionID) {
    for (std::size_t index = 0; index < subActions.size(); ++index) {
        const auto& sub = subActions[index];
        const auto id = parent + "." + (sub.id ? *sub.id : std::to_string(index));
        if (id == actionID) return true;
        if (sub.subActions && subActionsHold(*sub.subActions, id, actionID)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::int64_t> ExtensionManifestStore::entryHolding(const ExtensionMetadata& manifest, const std::string& actionID) {
    for (std::size_t index = 0; index < manifest.actions.size(); ++index) {
        const auto uniform = manifest.uniformActionID(index);
        if (uniform == actionID) return std::int64_t(index);
        const auto& subActions = manifest.actions[index].subActions;
        // The result stays the index of the top-level entry, however deep the match lies.
        if (subActions && subActionsHold(*subActions, uniform, actionID)) return std::int64_t(index);
    }
    return std::nullopt;
}

std::optional<fs::path> ExtensionManifestStore::manifestFileURL(const fs::path& packageFolder) {
    for (auto name : candidateFileNames) {
        const auto candidate = packageFolder / name;
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// No particular action is sought, so the target index is just 0, even when the manifest has no
// actions.
std::optional<LocatedManifest> ExtensionManifestStore::firstReadableManifest(const fs::path& packageFolder) {
    for (auto name : candidateFileNames) {
        const auto file = packageFolder / name;
        if (auto manifest = readManifest(file)) return LocatedManifest{file, std::move(*manifest), 0};
    }
    return std::nullopt;
}

// Catches only core errors; others, such as running out of memory, still reach the caller.
std::optional<ExtensionMetadata> ExtensionManifestStore::readManifest(const fs::path& file) {
    try {
        return decodeManifestFile(file);
    } catch (const Error&) {
        return std::nullopt;
    }
}

ExtensionMetadata ExtensionManifestStore::decodeManifest(std::string_view data) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (data.starts_with(kByteOrderMark)) data.remove_prefix(kByteOrderMark.size());
    return ExtensionMetadata::fromJson(json::parseOrThrow(data));
}

std::string ExtensionManifestStore::readManifestBytes(const fs::path& file) { return readRegularFile(file); }

ExtensionMetadata ExtensionManifestStore::decodeManifestFile(const fs::path& file) {
    return decodeManifest(readRegularFile(file));
}

void ExtensionManifestStore::writeManifest(const ExtensionMetadata& manifest, const fs::path& file) {
    // Serialised before the lock is taken, so the stripe is held only while the file is written.
    const auto text = json::dumpPretty(manifest.toJson());
    std::lock_guard lock(writeLock(file));
    // A package file that other tools read, not a private one.
    files::atomicWrite(file, text, 0644);
}

std::optional<LocatedManifest> ExtensionManifestStore::locateManifest(const Action& action,
                                                                      const fs::path& extensionsFolder) {
    const auto packageID = packageIDSought(action);
    const auto actionID = action.id();
    std::error_code ec;
    const auto entries = listFolder(extensionsFolder, ec);
    if (!entries) {
        Log::factory().error("Failed to read extensions directory {} at {}",
                             pub(extensionsFolder.filename().string()), extensionsFolder.string());
        return std::nullopt;
    }
    for (const auto& entry : *entries) {
        if (!isFolder(entry)) continue;
        for (auto name : candidateFileNames) {
            const auto file = entry / name;
            auto manifest = readManifest(file);
            // A manifest that is unreadable or belongs to another package does not end the search
            // in this folder; the next candidate name is still tried. The same goes for one with
            // the right identifier that does not hold the action.
            if (!manifest || manifest->identifier != packageID) continue;
            if (auto index = entryHolding(*manifest, actionID)) {
                return LocatedManifest{file, std::move(*manifest), *index};
            }
        }
    }
    return std::nullopt;
}

std::optional<ExtensionMetadata> ExtensionManifestStore::manifest(std::string_view packageID,
                                                                  const fs::path& extensionsFolder) {
    std::error_code ec;
    const auto entries = listFolder(extensionsFolder, ec);
    if (!entries) return std::nullopt;
    for (const auto& entry : *entries) {
        if (!isFolder(entry)) continue;
        // Only one name is tried per folder: if "velloq.json" exists but does not decode,
        // "manifest.json" beside it is not consulted, unlike in locateManifest.
        const auto file = manifestFileURL(entry);
        if (!file) continue;
        auto manifest = readManifest(*file);
        if (manifest && manifest->identifier == packageID) return manifest;
    }
    return std::nullopt;
}

}  // namespace core
