#pragma once

#include <QImage>

#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace app {

/// The images of local icon files, loaded once per path (a failed load is remembered too), at
/// most 128 paths; the oldest entry goes first. SVG images are marked as templates, to be
/// tinted like symbols. Any thread.
class LocalIconCache {
  public:
    struct Image {
        QImage image;
        bool isTemplate = false;
    };

    static constexpr std::size_t countLimit = 128;
    /// The most one image may take once decoded.
    static constexpr int allocationLimitMegabytes = 16;

    static LocalIconCache& shared();

    std::optional<Image> image(const std::filesystem::path& file);
    void invalidate(const std::filesystem::path& file);

  private:
    std::mutex mutex_;
    std::map<std::string, std::optional<Image>> entries_;
    std::list<std::string> order_;
};

}  // namespace app
