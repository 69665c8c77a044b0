#pragma once

#include <string>
#include <string_view>

#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"

namespace app {

/// The Settings window's look in one place, before any toolkit sees it: the colour of every
/// part, the lengths (pixels at scale 1) and the rules that pick an icon tile's corner and
/// colour. The kit's SettingsDesignTokens resolves the colours for drawing.
struct SettingsDesignRules {
    struct Palette {
        Palette() = delete;
        static constexpr SettingsColor primaryText = QuorinSettingsMetrics::textPrimary;
        static constexpr SettingsColor secondaryText = QuorinSettingsMetrics::textSecondary;
        static constexpr SettingsColor tertiaryText = QuorinSettingsMetrics::textTertiary;
        static constexpr SettingsColor rowTitleColor = QuorinSettingsMetrics::textPrimary;
        static constexpr SettingsColor rowSubtitleColor = QuorinSettingsMetrics::textTertiary;
        static constexpr SettingsColor sectionHeaderColor = QuorinSettingsMetrics::textTertiary;
        static constexpr SettingsColor sidebarSearchPlaceholder = QuorinSettingsMetrics::textTertiary;
        static constexpr SettingsColor navPillForeground = QuorinSettingsMetrics::textPrimary;
        static constexpr SettingsColor navPillBackground = QuorinSettingsMetrics::neutralButtonFill;
        static constexpr SettingsColor navPillBorder = QuorinSettingsMetrics::rowBorder;
        static constexpr SettingsColor rowDivider = QuorinSettingsMetrics::rowBorder;
        static constexpr SettingsColor sectionCardBackground = QuorinSettingsMetrics::rowColor;
        static constexpr SettingsColor sectionCardBorder = QuorinSettingsMetrics::rowBorder;
        static constexpr SettingsColor detailCardBackground = SystemColor::windowBackground;
        static constexpr SettingsColor detailCardBorder = QuorinSettingsMetrics::rowBorder;
        static constexpr SettingsColor glassButtonBlue = SystemColor::accent;
        // The source platform's system red and orange, for the desktop has none of its own.
        static constexpr SettingsColor glassButtonRed =
            AdaptiveColor{KitColor::fromHex(0xFF453A), KitColor::fromHex(0xFF3B30)};
        static constexpr SettingsColor warningOrange =
            AdaptiveColor{KitColor::fromHex(0xFF9F0A), KitColor::fromHex(0xFF9500)};
        static constexpr SettingsColor selectedRowBackground =
            AdaptiveColor{{1, 1, 1, 0.11}, {0, 0, 0, 0.08}};
        static constexpr SettingsColor hoveredRowBackground = AdaptiveColor{{1, 1, 1, 0.05}, {0, 0, 0, 0.04}};
    };

    static constexpr double detailCardRadius = 16;
    static constexpr double sectionCardRadius = 16;
    static constexpr double iconTileRadius = 6;
    static constexpr double navPillRadius = 10;
    static constexpr double sidebarSelectionRadius = 6;
    static constexpr double searchCapsuleRadius = 10;
    static constexpr double dividerInsetLeading = 42;
    static constexpr double sidebarWidth = 216;
    static constexpr double sidebarRowPitch = 28;
    static constexpr double sidebarGroupSpacing = 14;
    static constexpr double detailCardInset = 8;
    static constexpr double iconTileSize = 20;
    static constexpr double sectionCardPaddingH = 14;
    static constexpr double sectionCardPaddingV = 8;

    /// The corner of a square tile of edge `size`: the one of 6, 10 and 16 nearest to 0.225 ×
    /// `size`, the smaller on a tie.
    static double iconTileRadiusFor(double size);
    /// The tile colour of a symbol, by the first keyword group its lower-cased name contains;
    /// the accent when none does.
    static SettingsColor iconTileColor(std::string_view systemImage);
    /// The tile colour of a Settings page, by the page's id ("general", "extension:" + package
    /// id, ...); the accent for the pages without a tint of their own.
    static SettingsColor iconTileColorForPage(std::string_view pageID);
    /// What a text icon shows on a tile: its first two characters once spaces and tabs are
    /// trimmed from both ends.
    static std::string tileText(std::string_view text);

  protected:
    // Only the kit's tokens object derives from it.
    SettingsDesignRules() = default;
};

}  // namespace app
