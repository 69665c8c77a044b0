#pragma once

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

#include "Core/Actions/ActionIcon.hpp"

namespace app {

class LocalIconCache;

/// Turns an action's icon into a small image for menu items.
class ActionIconImageHelper {
  public:
    static constexpr int size = 14;

    struct MenuImage {
        QImage image;        // size x size
        bool isTemplate;     // to be tinted like the menu's text
        std::string symbol;  // the symbol drawn, empty for a file or text image
    };

    ActionIconImageHelper(std::filesystem::path customIconsDirectory, LocalIconCache& cache)
        : customIconsDirectory_(std::move(customIconsDirectory)), cache_(cache) {}

    /// A remote image shows "globe"; a file its cached image (else "puzzlepiece.extension"); a
    /// text is drawn bold at 11 points; a symbol name resolves like any icon text first (so
    /// "custom:" names show their file), an empty name is "star", one with ":" is
    /// "puzzlepiece.extension", and a symbol the icon theme lacks gives nothing.
    std::optional<MenuImage> menuImage(const core::ActionIcon& icon) const;

  private:
    std::optional<MenuImage> symbolImage(const std::string& name, bool required) const;

    std::filesystem::path customIconsDirectory_;
    LocalIconCache& cache_;
};

}  // namespace app
