/*
 * Converts points and rectangles between native pixels and a screen's logical pixels, and finds
 * the screen a point belongs to. Each conversion is one scaling about that screen's native
 * top-left corner, by the ratio or its inverse, so the corner maps to itself both ways. Callers
 * look up a screen index first, then pass it to a conversion or to the work area lookup.
 */
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

#include <cmath>
#include <limits>

#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

namespace {

// NaN fails the first test and infinity the second, so both read as 1, and callers can divide by
// the result.
double usableRatio(double ratio) { return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0; }

core::Point scaled(core::Point p, core::Point origin, double factor) {
    return {origin.x + (p.x - origin.x) * factor, origin.y + (p.y - origin.y) * factor};
}

core::Rect scaled(const core::Rect& r, core::Point origin, double factor) {
    return {scaled(r.origin, origin, factor), {r.size.width * factor, r.size.height * factor}};
}

/// Squared distance from a point to a rectangle (0 inside).
double distanceSquared(const core::Rect& r, core::Point p) {
    const double dx = std::max({rect::minX(r) - p.x, 0.0, p.x - rect::maxX(r)});
    const double dy = std::max({rect::minY(r) - p.y, 0.0, p.y - rect::maxY(r)});
    return dx * dx + dy * dy;
}

// A pointer resting on a screen's last pixel row or column still belongs to it.
constexpr double edgeSlop = 2;

}  // namespace

core::Rect ScreenSpace::Screen::frame() const {
    return scaled(nativeFrame, nativeFrame.origin, 1 / usableRatio(ratio));
}

// Scaled about the frame's corner, not the work area's own: with the frame at y 0, the work area
// at y 60 and ratio 2, the result starts at y 30.
core::Rect ScreenSpace::Screen::workArea() const {
    return scaled(nativeWorkArea, nativeFrame.origin, 1 / usableRatio(ratio));
}

ScreenSpace::ScreenSpace(std::vector<Screen> screens) : screens_(std::move(screens)) {}

std::optional<std::size_t> ScreenSpace::screenAtNative(core::Point native) const {
    if (screens_.empty()) return std::nullopt;
    // Grown frames of adjoining screens overlap, so list order decides near a shared edge.
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        if (rect::contains(rect::grown(screens_[i].nativeFrame, edgeSlop, edgeSlop), native)) return i;
    }
    return 0;
}

std::optional<std::size_t> ScreenSpace::screenAtLogical(core::Point logical) const {
    if (screens_.empty()) return std::nullopt;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        if (rect::contains(rect::grown(screens_[i].frame(), edgeSlop, edgeSlop), logical)) return i;
    }
    // Handles the logical gaps: with a first screen 3840 pixels wide at x 0 and ratio 2, and a
    // second at x 3840, logical x 2500 lies 580 from the first and 1340 from the second. Equal
    // distances keep the earlier screen.
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        const double d = distanceSquared(screens_[i].frame(), logical);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

core::Point ScreenSpace::toLogical(core::Point native, std::size_t screen) const {
    // A bad index throws `std::out_of_range` here, whereas `workArea` answers it with the fallback
    // area.
    const auto& s = screens_.at(screen);
    return scaled(native, s.nativeFrame.origin, 1 / usableRatio(s.ratio));
}

core::Point ScreenSpace::toNative(core::Point logical, std::size_t screen) const {
    const auto& s = screens_.at(screen);
    return scaled(logical, s.nativeFrame.origin, usableRatio(s.ratio));
}

core::Rect ScreenSpace::toLogical(const core::Rect& native, std::size_t screen) const {
    const auto& s = screens_.at(screen);
    return scaled(native, s.nativeFrame.origin, 1 / usableRatio(s.ratio));
}

core::Rect ScreenSpace::toNative(const core::Rect& logical, std::size_t screen) const {
    const auto& s = screens_.at(screen);
    return scaled(logical, s.nativeFrame.origin, usableRatio(s.ratio));
}

core::Point ScreenSpace::toLogical(core::Point native) const {
    const auto screen = screenAtNative(native);
    return screen ? toLogical(native, *screen) : native;
}

core::Rect ScreenSpace::workArea(std::optional<std::size_t> screen) const {
    if (!screen || *screen >= screens_.size()) return fallbackArea;
    return screens_[*screen].workArea();
}

}  // namespace app
