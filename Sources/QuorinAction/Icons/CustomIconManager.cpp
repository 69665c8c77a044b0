/*
 * Keeps a folder of imported icon images and publishes its contents as a list of prefixed names.
 * The folder is the source of truth: construction, import and an accepted deletion all end in a
 * scan that rebuilds the whole list from disk. An import passes through type, size and decoding
 * checks before anything is written, and each refusal leaves as an exception carrying its kind.
 * Changed paths go to the invalidation callback before the rescan, so a cached image is dropped
 * before the new list is set.
 */
#include "QuorinAction/Icons/CustomIconManager.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Core/Selection/Constants.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UUID.hpp"

namespace app {

namespace fs = std::filesystem;
using core::Constants;

namespace {

std::string describe(CustomIconErrorKind kind) {
    switch (kind) {
        case CustomIconErrorKind::invalidImageData:
            return core::L("The resolved file is not a valid image.");
        case CustomIconErrorKind::fileNotFound:
            return core::L("Source image file was not found.");
        case CustomIconErrorKind::unsupportedFileType:
            return core::L("Unsupported file format. Please choose a PNG, SVG, JPG, or ICNS file.");
        case CustomIconErrorKind::fileTooLarge:
            return core::L("The image file is too large. Please choose a file of at most 5 MB.");
        case CustomIconErrorKind::imageTooLarge:
            return core::L("The image is too large. Please choose an image of at most 1024 × 1024 pixels.");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new kind lacks a text.
    return {};
}

// The result keeps its leading dot, as in ".png", and is empty for a name without an extension.
std::string lowerExtension(const fs::path& name) { return core::text::lowercasedRoot(name.extension().string()); }

/// The bytes of a regular file of at most `limit` bytes. Opened without blocking and checked
/// after opening, so a pipe or device swapped in under the name is never read.
std::string readSmallRegularFile(const fs::path& file, std::uintmax_t limit) {
    // O_NONBLOCK makes opening a pipe return at once instead of waiting for a writer, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) throw CustomIconError(errno == ENOENT ? CustomIconErrorKind::fileNotFound
                                                   : CustomIconErrorKind::invalidImageData);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw CustomIconError(CustomIconErrorKind::invalidImageData);
    }
    // Refuses by the reported size first, so a large file costs no reading.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) throw CustomIconError(CustomIconErrorKind::fileTooLarge);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const auto n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CustomIconError(CustomIconErrorKind::invalidImageData);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading because the file may grow after fstat; the buffer exceeds
        // the limit by at most one 64 KB chunk before this throws.
        if (bytes.size() > limit) throw CustomIconError(CustomIconErrorKind::fileTooLarge);
    }
    return bytes;
}

}  // namespace

// The error code is the enumerator's position, from 0 for invalidImageData to 4 for imageTooLarge,
// so reordering the enum changes the codes.
CustomIconError::CustomIconError(CustomIconErrorKind kind)
    : core::Error(domain, static_cast<std::int64_t>(kind), describe(kind)), kind_(kind) {}

CustomIconManager::CustomIconManager(fs::path directory, ImageProbe decodesAsImage, CacheInvalidation invalidate)
    : directory_(std::move(directory)), decodesAsImage_(std::move(decodesAsImage)), invalidate_(std::move(invalidate)) {
    ensureDirectoryExists();
    scanCustomIcons();
}

bool CustomIconManager::isImageFileName(const fs::path& name) {
    const auto extension = lowerExtension(name);
    return std::find(Constants::imageExtensions.begin(), Constants::imageExtensions.end(), extension) !=
           Constants::imageExtensions.end();
}

std::string CustomIconManager::iconFileName(const fs::path& source, std::string_view suffix) {
    std::string cleaned;
    // Works by grapheme, so a character of several bytes becomes one underscore: "Café 2.PNG" with
    // suffix "1a2b3c" gives "icon_Caf__2_1a2b3c.png".
    for (const auto& character : core::text::graphemes(source.stem().string())) {
        const bool kept = character.size() == 1 &&
                          ((character[0] >= 'A' && character[0] <= 'Z') || (character[0] >= 'a' && character[0] <= 'z') ||
                           (character[0] >= '0' && character[0] <= '9') || character[0] == '_' || character[0] == '-');
        cleaned += kept ? character : "_";
    }
    return "icon_" + cleaned + "_" + std::string(suffix) + lowerExtension(source);
}

void CustomIconManager::ensureDirectoryExists() {
    std::error_code ec;
    // The link itself is examined, not its target, so even a dangling symbolic link counts as
    // present and is left alone. A status that cannot be read also ends here, since its type is
    // not not_found.
    if (fs::symlink_status(directory_, ec).type() != fs::file_type::not_found) return;
    try {
        core::files::createDirectories(directory_, 0700);
    } catch (const core::Error&) {
        // An unusable folder shows as an empty list.
    }
}

void CustomIconManager::scanCustomIcons() {
    ensureDirectoryExists();
    struct Entry {
        std::string name;
        fs::file_time_type modified;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(directory_, ec);
    // A folder that cannot be opened clears the list, so names from an earlier scan do not linger.
    if (ec) {
        customIcons_.set({});
        return;
    }
    for (const auto& item : it) {
        const auto name = item.path().filename().string();
        if (name.empty() || name[0] == '.' || !isImageFileName(name)) continue;
        std::error_code timeError;
        auto modified = fs::last_write_time(item.path(), timeError);
        // A file whose time cannot be read stays listed but sorts last, as if it were the oldest.
        if (timeError) modified = fs::file_time_type::min();
        entries.push_back({name, modified});
    }
    // Stable, so files with equal times keep the order in which the folder listed them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    std::vector<std::string> icons;
    icons.reserve(entries.size());
    for (const auto& entry : entries) icons.push_back(std::string(Constants::customIconPrefix) + entry.name);
    customIcons_.set(std::move(icons));
}

// The checks run from cheap to costly: existence, extension, size, then decoding. The folder is
// touched only after the last one passes, so a refused source leaves no partial copy.
std::string CustomIconManager::importIcon(const fs::path& source) {
    if (core::files::itemKind(source) == core::files::ItemKind::missing) {
        throw CustomIconError(CustomIconErrorKind::fileNotFound);
    }
    if (!isImageFileName(source.filename())) throw CustomIconError(CustomIconErrorKind::unsupportedFileType);
    const auto bytes = readSmallRegularFile(source, maximumFileSize);
    // Without a probe, or with an empty file, nothing counts as an image and the import is refused
    // as invalidImageData.
    const auto verdict =
        bytes.empty() || !decodesAsImage_ ? ImageVerdict::notAnImage : decodesAsImage_(bytes, lowerExtension(source));
    if (verdict == ImageVerdict::tooManyPixels) throw CustomIconError(CustomIconErrorKind::imageTooLarge);
    if (verdict != ImageVerdict::image) throw CustomIconError(CustomIconErrorKind::invalidImageData);
    ensureDirectoryExists();
    // Six characters of a new UUID keep two imports of the same source apart, so the second
    // normally does not replace the first.
    const auto name = iconFileName(source, core::text::lowercasedRoot(core::makeUUID().substr(0, 6)));
    const auto target = directory_ / name;
    core::files::atomicWrite(target, bytes, 0600);
    if (invalidate_) invalidate_(target);
    scanCustomIcons();
    return std::string(Constants::customIconPrefix) + name;
}

void CustomIconManager::deleteCustomIcon(std::string_view name) {
    std::string_view rest = name;
    if (rest.starts_with(Constants::customIconPrefix)) rest.remove_prefix(Constants::customIconPrefix.size());
    const auto trimmed = core::text::trim(rest);
    // Only a single path component is accepted: "custom:a.png" leaves "a.png", while "../a.png" is
    // dropped for its slash.
    if (trimmed.empty() || trimmed.find('/') != std::string::npos ||
        core::files::lastPathComponent(trimmed) != trimmed) {
        return;
    }
    const auto target = directory_ / trimmed;
    // A name without a slash can still leave the folder's contents: "." joined to the folder means
    // the folder itself, so the resolved path is checked as well.
    if (core::files::standardize(target) == core::files::standardize(directory_) ||
        !Constants::isPathSafe(target, directory_)) {
        return;
    }
    // A failed removal is not reported; the rescan that follows lists the file again if it is
    // still there.
    std::error_code ignored;
    fs::remove(target, ignored);
    if (invalidate_) invalidate_(target);
    scanCustomIcons();
}

}  // namespace app
