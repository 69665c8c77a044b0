#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Error.hpp"
#include "Core/System/Subject.hpp"

namespace app {

/// Why an icon import was refused.
enum class CustomIconErrorKind { invalidImageData, fileNotFound, unsupportedFileType, fileTooLarge, imageTooLarge };

/// What an image probe found in a file's bytes.
enum class ImageVerdict { image, notAnImage, tooManyPixels };

/// An import refusal with its user-readable description.
class CustomIconError : public core::Error {
  public:
    static constexpr const char* domain = "Velloq.CustomIconError";

    explicit CustomIconError(CustomIconErrorKind kind);
    CustomIconErrorKind kind() const { return kind_; }

  private:
    CustomIconErrorKind kind_;
};

/// The folder of icon images the user imported. Lists them as "custom:" + file name, newest
/// first, imports an image file under a fresh unique name and deletes one by name, never
/// outside the folder. Main thread.
class CustomIconManager {
  public:
    /// Whether bytes decode as an image of the given lower-case extension (".png", ...) of at
    /// most `maximumPixelSide` on either side, checked before it is decoded.
    using ImageProbe = std::function<ImageVerdict(std::string_view bytes, std::string_view extension)>;
    /// Drops a cached image of a path that changed.
    using CacheInvalidation = std::function<void(const std::filesystem::path&)>;

    /// Icons are small; a bigger file is refused before it is read whole.
    static constexpr std::uintmax_t maximumFileSize = 5 * 1024 * 1024;
    /// Icons are drawn at most a few dozen pixels wide; a bigger image is refused undecoded.
    static constexpr int maximumPixelSide = 1024;

    /// Creates the folder when missing and scans it at once.
    CustomIconManager(std::filesystem::path directory, ImageProbe decodesAsImage,
                      CacheInvalidation invalidate = {});

    const std::filesystem::path& directoryURL() const { return directory_; }
    const core::Published<std::vector<std::string>>& customIcons() const { return customIcons_; }

    /// The icon string ("custom:" + new file name) of the copy written into the folder. Throws
    /// CustomIconError, or core::Error when the copy cannot be written. The source is only read.
    std::string importIcon(const std::filesystem::path& source);
    /// Removes the named icon ("custom:name" or a bare file name) when it lies in the folder;
    /// anything else is ignored. Rescans either way.
    void deleteCustomIcon(std::string_view name);

    void ensureDirectoryExists();
    void scanCustomIcons();

    /// Whether the file name's lower-cased extension is one of the image extensions.
    static bool isImageFileName(const std::filesystem::path& name);
    /// "icon_" + the source's base name with every character outside "A-Za-z0-9_-" as "_" +
    /// "_" + `suffix` + "." + the lower-cased extension.
    static std::string iconFileName(const std::filesystem::path& source, std::string_view suffix);

  private:
    std::filesystem::path directory_;
    ImageProbe decodesAsImage_;
    CacheInvalidation invalidate_;
    core::Published<std::vector<std::string>> customIcons_;
};

}  // namespace app
