#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Core/Actions/ActionIcon.hpp"

namespace app {

/// The appearance block's rules: which icon a block previews and what its icon button says.
/// Pure; the views and the action editor draw what these decide.
struct ActionAppearance {
    ActionAppearance() = delete;

    /// The display modes the "Show as:" control offers.
    static constexpr int iconMode = 0;
    static constexpr int textMode = 1;

    /// The icon to preview. An empty icon string previews the base icon (the "plus" symbol
    /// without one; `textGlyphFallbackSymbol` in place of a text-glyph base icon when given);
    /// the string the block started with previews the base icon as the action resolves it; any
    /// other string is resolved afresh. The display mode, title and fallback text do not change
    /// the result.
    static core::ActionIcon resolvedPreviewIcon(int displayMode, const std::string& title,
                                                const std::string& displayTextFallback, const std::string& iconSymbol,
                                                const std::string& initialIconSymbol,
                                                const std::optional<core::ActionIcon>& baseIcon,
                                                const std::optional<std::string>& textGlyphFallbackSymbol,
                                                const std::filesystem::path& customIconsDirectory);

    /// Whether a preview is drawn as a text label (a glyph of three or more characters) rather
    /// than through the icon view.
    static bool drawsAsTextLabel(const core::ActionIcon& preview);

    /// The icon button's tooltip for a preview, by where the icon comes from.
    static std::string iconButtonHelp(const core::ActionIcon& preview, int displayMode,
                                      const std::filesystem::path& customIconsDirectory);
};

}  // namespace app
