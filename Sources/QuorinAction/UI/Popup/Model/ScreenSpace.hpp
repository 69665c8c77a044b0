#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace app {

/// The screens in both of the application's coordinate spaces: native X pixels (what XRecord,
/// XTest and AT-SPI report) and Qt's logical pixels (what windows are placed in).
///
/// Qt keeps each screen's native top-left corner as its logical origin and divides distances
/// from it by the screen's device pixel ratio, so logical = topLeft + (native - topLeft) / ratio
/// and back. With ratios of 1 or more each logical frame lies inside its native one: logical
/// frames never overlap, but a mixed-scale layout leaves logical gaps between them. A captured
/// point therefore picks its screen in native space; all later arithmetic stays in that
/// screen's logical frame.
class ScreenSpace {
public:
    /// One screen as X lays it out.
    struct Screen {
        core::Rect nativeFrame;
        core::Rect nativeWorkArea;  // the frame less the panels' reserved strips
        double ratio = 1;           // device pixel ratio; values not above 0 read as 1

        /// The frame and work area in logical pixels.
        core::Rect frame() const;
        core::Rect workArea() const;

        bool operator==(const Screen&) const = default;
    };

    /// Where a placement works when there is no screen at all.
    static constexpr core::Rect fallbackArea{{0, 0}, {800, 600}};

    ScreenSpace() = default;
    /// `screens` in the window system's order; the first is the primary one.
    explicit ScreenSpace(std::vector<Screen> screens);

    const std::vector<Screen>& screens() const& { return screens_; }
    /// By value from a temporary, so `for (auto& s : currentScreenSpace().screens())` is safe.
    std::vector<Screen> screens() && { return std::move(screens_); }
    bool empty() const { return screens_.empty(); }

    /// The screen holding a native point: the first whose native frame, grown by 2 pixels on
    /// every side, contains it; else the first screen; none only without screens.
    std::optional<std::size_t> screenAtNative(core::Point native) const;
    /// The screen whose logical frame (grown by 2) contains a logical point, else the one
    /// nearest to it; none only without screens. For points that came from a window of ours.
    std::optional<std::size_t> screenAtLogical(core::Point logical) const;

    /// Conversions within one screen's frame (`screen` must be an index of `screens()`).
    core::Point toLogical(core::Point native, std::size_t screen) const;
    core::Point toNative(core::Point logical, std::size_t screen) const;
    core::Rect toLogical(const core::Rect& native, std::size_t screen) const;
    core::Rect toNative(const core::Rect& logical, std::size_t screen) const;

    /// A native point in logical pixels of the screen that holds it (unchanged without screens).
    core::Point toLogical(core::Point native) const;

    /// The logical work area of a screen, `fallbackArea` for none.
    core::Rect workArea(std::optional<std::size_t> screen) const;

    bool operator==(const ScreenSpace&) const = default;

private:
    std::vector<Screen> screens_;
};

}  // namespace app
