#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

/// Image files re-encoded for the clipboard through Qt's image readers. Any thread.
class QtImageConverter {
public:
    QtImageConverter() = delete;

    /// Larger images are not decoded: a crafted header cannot make the reader allocate more.
    static constexpr std::int64_t maxPixels = 64LL * 1024 * 1024;

    /// The image as PNG bytes; nothing when it does not decode or is larger than `maxPixels`.
    static std::optional<std::string> pngData(const std::filesystem::path& file);
};

}  // namespace app
