#pragma once

#include <algorithm>

#include "Core/Selection/Geometry.hpp"

/// Rectangle arithmetic in the top-left-origin space (y grows downward), as the popup's
/// geometry uses it. `contains` is half-open: a point on the right or bottom edge lies outside,
/// so two screens side by side never both hold a point.
namespace app::rect {

inline double minX(const core::Rect& r) { return r.origin.x; }
inline double minY(const core::Rect& r) { return r.origin.y; }
inline double maxX(const core::Rect& r) { return r.origin.x + r.size.width; }
inline double maxY(const core::Rect& r) { return r.origin.y + r.size.height; }
inline double midX(const core::Rect& r) { return r.origin.x + r.size.width / 2; }
inline double midY(const core::Rect& r) { return r.origin.y + r.size.height / 2; }
inline core::Point center(const core::Rect& r) { return {midX(r), midY(r)}; }

inline core::Rect make(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }

inline bool isEmpty(const core::Rect& r) { return !(r.size.width > 0) || !(r.size.height > 0); }

inline bool contains(const core::Rect& r, core::Point p) {
    return !isEmpty(r) && p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}

/// Whether `inner` lies wholly in `outer` (edges may touch).
inline bool containsRect(const core::Rect& outer, const core::Rect& inner) {
    return minX(inner) >= minX(outer) && maxX(inner) <= maxX(outer) && minY(inner) >= minY(outer) &&
           maxY(inner) <= maxY(outer);
}

/// Grown by `dx` and `dy` on each side (shrunk for negative values).
inline core::Rect grown(const core::Rect& r, double dx, double dy) {
    return {{r.origin.x - dx, r.origin.y - dy}, {r.size.width + 2 * dx, r.size.height + 2 * dy}};
}
inline core::Rect inset(const core::Rect& r, double d) { return grown(r, -d, -d); }

/// The common part; a zero rectangle when they do not overlap.
inline core::Rect intersection(const core::Rect& a, const core::Rect& b) {
    const double x0 = std::max(minX(a), minX(b));
    const double y0 = std::max(minY(a), minY(b));
    const double x1 = std::min(maxX(a), maxX(b));
    const double y1 = std::min(maxY(a), maxY(b));
    if (x1 <= x0 || y1 <= y0) return {};
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
inline bool intersects(const core::Rect& a, const core::Rect& b) { return !isEmpty(intersection(a, b)); }
inline double area(const core::Rect& r) { return isEmpty(r) ? 0 : r.size.width * r.size.height; }

/// The start of a span `extent` long kept between `lo` and `hi`; a span that does not fit starts
/// at `lo` (along x: the left edge wins).
inline double clampKeepingStart(double start, double extent, double lo, double hi) {
    return std::min(std::max(start, lo), std::max(lo, hi - extent));
}
/// As `clampKeepingStart`, but a span that does not fit ends at `hi`: along y the bottom edge
/// wins, as the lower edge does on a screen whose y grows upward.
inline double clampKeepingEnd(double start, double extent, double lo, double hi) {
    return std::min(std::max(start, lo), hi - extent);
}

}  // namespace app::rect
