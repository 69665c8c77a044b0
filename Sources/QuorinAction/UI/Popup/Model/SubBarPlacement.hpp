#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// Where the group sub-bar's panel goes beside its group button, and the sub-bar's fixed
/// numbers. Logical pixels, origin top-left: "above" is the smaller y.
struct SubBarPlacement {
    SubBarPlacement() = delete;

    /// Transparent border around the visible sub-bar on every side.
    static constexpr double margin = 28;
    /// Between the group button and the visible sub-bar.
    static constexpr double gap = 6;
    static constexpr double screenInset = PopupMetrics::screenInset;
    static constexpr double minimumWidth = 34;
    static constexpr double minimumHeight = 30;
    /// Frames grow by this on every side before the grace test.
    static constexpr double hoverSlop = 4;
    /// Share of the overshoot past the bar's right content edge by which the sub-bar moves left.
    static constexpr double overshootShare = 0.55;
    static constexpr std::chrono::milliseconds dwell{150};
    static constexpr std::chrono::milliseconds grace{350};
    /// Content size changes up to this in both dimensions are ignored.
    static constexpr double resizeTolerance = 0.5;
    /// The tooltip's maximum width is the panel's width less this.
    static constexpr double tooltipWidthReserve = 32;

    struct Result {
        core::Rect frame;          // the panel's frame, before the panel frame rule
        bool placedAbove = false;  // above the group button
        bool operator==(const Result&) const = default;
    };

    /// The panel frame for a content of `fittingSize` (the hosted view's natural size) beside
    /// the group button; the bar's panel frame, when given, limits how far right it reaches. The
    /// preferred side is above when `preferAbove`; with room on neither side it stays there.
    /// `workArea` is the screen's logical work area (the fallback area without screens).
    static Result place(const core::Rect& parentButtonFrame, const std::optional<core::Rect>& mainBarFrame,
                        core::Size fittingSize, bool preferAbove, const core::Rect& workArea);
    /// The same on the screen whose logical frame holds the button's centre.
    static Result place(const core::Rect& parentButtonFrame, const std::optional<core::Rect>& mainBarFrame,
                        core::Size fittingSize, bool preferAbove, const ScreenSpace& screens);

    /// The frame for a new content size with the current bottom-left corner kept, or none when
    /// the change is within the tolerance (pass the result through the sub-bar's frame rule).
    static std::optional<core::Rect> resizedFrame(const core::Rect& current, core::Size contentSize);
};

}  // namespace app
