#pragma once

#include <cstdint>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PopupAnimation.hpp"

namespace app {

/// The popup's one table of fixed sizes, radii, spacings, durations and limits. Lengths are
/// logical pixels before the size-level scale (callers multiply by `scaleMultiplier` where a
/// surface scales); durations are seconds unless named otherwise.
struct PopupMetrics {
    PopupMetrics() = delete;

    static constexpr double actionButtonWidth = 34;
    /// The bar's width budget at its widest level (`barWidth`).
    static constexpr double widestBarWidth = 780;
    static constexpr double barButtonHeight = 29;
    static constexpr double inlineResultMaxWidth = 150;
    static constexpr double inlineResultHorizontalPadding = 8;
    static constexpr double inlineCrossFadeDuration = 0.22;
    static constexpr double inlineSpringResponse = 0.22;
    static constexpr double inlineSpringDamping = 0.72;
    static constexpr double inlineEvaluationTimeout = 0.9;
    static constexpr double popupCornerRadius = 12;
    static constexpr double cardCornerRadius = 14;
    static constexpr double searchCornerRadius = 14;
    static constexpr double searchRowCornerRadius = 8;
    static constexpr double toastCornerRadius = 14;
    /// Toast messages longer than this many characters (graphemes) are shortened to it.
    static constexpr int toastMaxCharacterLength = 40;
    static constexpr double toastAnchorGap = 8;
    /// Room around a toast inside its panel for its shadow.
    static constexpr double toastShadowInset = 8;
    static constexpr double popupPadding = 8;
    static constexpr double splitIslandGap = 8;
    static constexpr double cardShadowContactRadius = 1.5;
    static constexpr double cardShadowContactYOffset = 1;
    static constexpr double cardShadowAmbientRadius = 12;
    static constexpr double cardShadowAmbientYOffset = 4;
    /// Transparent room on every side of the bar, palette and card inside the popup panel for
    /// the shadow: a surface is its panel less twice this in each dimension.
    static constexpr double popupShadowInset = 28;
    /// Room every placement keeps between a panel and the edges of its screen's visible area.
    static constexpr double screenInset = 8;
    /// When the bar's bottom edge lies less than this above the bottom of its screen's work
    /// area, the card and the palette results open above the bar.
    static constexpr double cardAboveThreshold = 280;
    static constexpr double searchPanelContentWidth = 340;
    static constexpr double searchPanelWidth = searchPanelContentWidth + 2 * popupShadowInset;
    static constexpr int searchMaxRows = 6;
    static constexpr double searchResultRowHeight = 31;
    static constexpr double searchPeekRowFraction = 0;
    static constexpr double searchPaletteMinWidth = 340;
    static constexpr double searchPaletteMinHeight = 276;
    /// The panel's default height cap, restored on every showing, mode exit and hide.
    static constexpr double popupMaxHeight = 312;
    static constexpr double aiCardMinWidth = 220;
    static constexpr double aiCardIdealWidth = 320;
    static constexpr double aiCardMinHeight = 200;
    static constexpr double aiCardMaxHeight = 280;
    static constexpr std::uint64_t toastDurationNanoseconds = 1'200'000'000;
    /// After a showing, another application's activation within this time does not dismiss.
    static constexpr double focusSwitchGracePeriod = 0.3;

    /// The bar's width budget before scaling for the width level 1-5 ("popupBarWidth");
    /// any other level reads as 3 (540).
    static double barWidth(int level);
    /// The surfaces' scale for the size level 1-5 ("popupScale"); any other level gives 1.
    static double scaleMultiplier(int level);
    /// How far the pointer may move from the bar before it dismisses: 12 % of the screen
    /// width, between `leastDismissalDistance` and `greatestDismissalDistance`.
    static double dismissalDistance(const core::Rect& screen);
    static constexpr double leastDismissalDistance = 180;
    static constexpr double greatestDismissalDistance = 280;

    /// The animation used when inline results change the bar.
    static PopupAnimation inlineSpring(bool reduceMotion);
    /// A spring of these values, or a 0.05 s linear animation under reduce motion.
    static PopupAnimation springOrImmediate(double response, double dampingFraction, bool reduceMotion);
};

}  // namespace app
