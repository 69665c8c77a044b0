#pragma once

// Helpers for the popup model's tables: rows written with bottom-left-origin numbers are turned
// into the top-left space the model works in (y' = H - y - h), and a few desktops of two
// monitors that Xvfb cannot show.
#include <gtest/gtest.h>

#include <ostream>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace core {
inline std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }
inline std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << " x " << s.height; }
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
}  // namespace core

namespace apptest {

inline core::Rect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

/// The single 1440 x 900 screen most rows are written for, and its height for flipped().
inline constexpr double H = 900;
inline const core::Rect screen1440 = rect(0, 0, 1440, 900);

/// A rectangle given with a bottom-left origin on a desktop `height` tall, in top-left terms.
inline core::Rect flipped(double x, double y, double w, double h, double height) {
    return {{x, height - y - h}, {w, h}};
}
inline core::Rect flipped(const core::Rect& r, double height) {
    return flipped(r.origin.x, r.origin.y, r.size.width, r.size.height, height);
}
inline core::Point flipped(double x, double y, double height) { return {x, height - y}; }

inline app::ScreenSpace::Screen screen(core::Rect frame, core::Rect workArea, double ratio = 1) {
    return {frame, workArea, ratio};
}
inline app::ScreenSpace::Screen screen(core::Rect frame, double ratio = 1) { return {frame, frame, ratio}; }

/// Two monitors side by side: a 1920 x 1080 one at scale 1 with a 40-pixel panel at its bottom,
/// and a 2560 x 1440 one at scale 2 to its right (logical 1280 x 720 at x 1920).
inline app::ScreenSpace sideBySide() {
    return app::ScreenSpace({screen(rect(0, 0, 1920, 1080), rect(0, 0, 1920, 1040)),
                             screen(rect(1920, 0, 2560, 1440), 2)});
}

/// Stacked: a 1920 x 1080 monitor at scale 1.25 (logical 1536 x 864) above a 1920 x 1080 one at
/// scale 1 whose panel takes its top 30 pixels.
inline app::ScreenSpace stacked() {
    return app::ScreenSpace({screen(rect(0, 0, 1920, 1080), 1.25),
                             screen(rect(0, 1080, 1920, 1080), rect(0, 1110, 1920, 1050))});
}

/// Mixed scales with a logical gap: a 2560 x 1440 monitor at scale 2 (logical 1280 x 720), then a
/// 1920 x 1080 one at scale 1.25 at native x 2560 (logical 1536 x 864 at x 2560): logical x from
/// 1280 to 2560 holds no screen.
inline app::ScreenSpace mixedWithGap() {
    return app::ScreenSpace({screen(rect(0, 0, 2560, 1440), 2), screen(rect(2560, 0, 1920, 1080), 1.25)});
}

/// Whether a frame lies wholly in the work area of one of the screens.
inline bool inOneWorkArea(const core::Rect& frame, const app::ScreenSpace& space) {
    for (const auto& s : space.screens()) {
        if (app::rect::containsRect(s.workArea(), frame)) return true;
    }
    return false;
}

}  // namespace apptest
