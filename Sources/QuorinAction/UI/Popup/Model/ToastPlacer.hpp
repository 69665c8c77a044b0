#pragma once

#include <cstddef>
#include <optional>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// Where the toast's panel goes. It keeps the last anchor it was given, so a toast shown
/// without one (a swap, a later toast) stays where the previous anchored toast was, also after
/// a hide. Logical pixels, origin top-left.
class ToastPlacer {
public:
    /// The panel frame for a content of `contentSize` with `inset` of transparent room on every
    /// side: centred on the anchor (or the last one), the content clamped into the work area of
    /// the anchor's screen (else the pointer's screen); centred on the pointer's screen without
    /// any anchor. `pointerScreen` is the screen holding the pointer (`ScreenSpace::screenAtNative`).
    core::Rect place(core::Size contentSize, double inset, const std::optional<core::Rect>& anchorFrame,
                     const ScreenSpace& screens, std::optional<std::size_t> pointerScreen);

    const std::optional<core::Rect>& lastAnchorFrame() const { return lastAnchorFrame_; }

    /// The content centred on the pointer screen's work area, without a clamp.
    static core::Rect centerOnScreen(core::Size contentSize, double inset, const ScreenSpace& screens,
                                     std::optional<std::size_t> pointerScreen);
    /// A cancellable toast's width, so that hovering ("Cancel Task") does not change it:
    /// the fitting width plus what the cancel text is wider than the message, rounded up.
    static double reservedWidth(double fittingWidth, double cancelTextWidth, double messageWidth);

private:
    std::optional<core::Rect> lastAnchorFrame_;
};

}  // namespace app
