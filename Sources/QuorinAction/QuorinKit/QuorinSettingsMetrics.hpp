#pragma once

#include "QuorinAction/QuorinKit/AdaptiveColor.hpp"
#include "QuorinAction/QuorinKit/FontToken.hpp"
#include "QuorinAction/QuorinKit/KitColor.hpp"

namespace app {

/// What every settings page shares: lengths (pixels at scale 1), the section-title font and the
/// colours of text, rows, borders and neutral fills, each with its dark and light value.
struct QuorinSettingsMetrics {
    QuorinSettingsMetrics() = delete;

    static constexpr double rowHeight = 44;
    static constexpr double rowRadius = 16;
    static constexpr double rowBorderWidth = 1;
    static constexpr double rowSpacing = 12;
    static constexpr double rowHorizontalInset = 14;
    static constexpr double sectionTitleHorizontalInset = 10;
    static constexpr double contentHorizontalPadding = 16;
    static constexpr double pageMaxWidth = 640;
    static constexpr FontToken sectionTitleFont{13, FontWeight::medium};

    static constexpr AdaptiveColor rowColor = {KitColor{1, 1, 1, 0.08}, KitColor{1, 1, 1, 0.75}};
    static constexpr AdaptiveColor rowBorder = {KitColor{0.8, 0.8, 0.8, 0.12}, KitColor{0, 0, 0, 0.15}};
    static constexpr AdaptiveColor textPrimary = {KitColor::fromHex(0xEEEEEE), KitColor{0, 0, 0, 0.85}};
    static constexpr AdaptiveColor textSecondary = {KitColor::fromHex(0xBFBFBF), KitColor{0, 0, 0, 0.5}};
    static constexpr AdaptiveColor textTertiary = {KitColor::fromHex(0x999999), KitColor{0, 0, 0, 0.4}};
    static constexpr AdaptiveColor neutralButtonFill = {KitColor{1, 1, 1, 0.14}, KitColor{0, 0, 0, 0.10}};
    static constexpr AdaptiveColor pickerPillFill = {KitColor{1, 1, 1, 0.05}, KitColor{0, 0, 0, 0.10}};
};

}  // namespace app
