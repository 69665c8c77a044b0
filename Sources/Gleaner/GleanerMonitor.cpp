#include "Gleaner/GleanerMonitor.hpp"

#include <algorithm>
#include <array>

namespace gleaner {

namespace {

using KeySym = GleanerMonitor::KeySym;

// The keys that clear a pending selection whatever other modifiers are held: Escape,
// BackSpace (the Delete key of other platforms), Delete and keypad Delete, Return, keypad
// Enter, space and keypad space, Tab and Shift-Tab's ISO_Left_Tab.
constexpr std::array<KeySym, 10> kClearingKeys{0xff1b, 0xff08, 0xffff, 0xff9f, 0xff0d,
                                               0xff8d, 0x0020, 0xff80, 0xff09, 0xfe20};

// Modifier and lock keys. X11 reports their presses as key events; they change no selection.
bool isModifierKey(KeySym key) {
    return (key >= 0xffe1 && key <= 0xffee)      // Shift_L ... Hyper_R
           || (key >= 0xfe01 && key <= 0xfe13)   // ISO lock, level and group keys
           || key == 0xff7e || key == 0xff7f     // Mode_switch, Num_Lock
           || key == 0xff14;                     // Scroll_Lock
}

bool isLetterKey(KeySym key, KeySym lower) { return key == lower || key == lower - 0x20; }

bool isSelectAllOrLocation(KeySym key) {
    return isLetterKey(key, GleanerMonitor::selectAllKey) || isLetterKey(key, GleanerMonitor::selectLocationKey);
}

double minX(const core::Rect& r) { return std::min(r.origin.x, r.origin.x + r.size.width); }
double minY(const core::Rect& r) { return std::min(r.origin.y, r.origin.y + r.size.height); }
double maxX(const core::Rect& r) { return std::max(r.origin.x, r.origin.x + r.size.width); }
double maxY(const core::Rect& r) { return std::max(r.origin.y, r.origin.y + r.size.height); }

// A rectangle holds its minimum edges, not its maximum ones.
bool contains(const core::Rect& r, core::Point p) {
    return p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}

}  // namespace

const std::set<GleanerMonitor::KeySym>& GleanerMonitor::extendKeys() {
    static const std::set<KeySym> keys{
        0xff51, 0xff53, 0xff54, 0xff52, 0xff50, 0xff57, 0xff55, 0xff56,  // Left Right Down Up Home End Prior Next
        0xff96, 0xff98, 0xff99, 0xff97, 0xff95, 0xff9c, 0xff9a, 0xff9b,  // the same on the keypad
    };
    return keys;
}

GleanerMonitor::ModifierMask GleanerMonitor::normalizedGestureFlags(ModifierMask state) {
    return state & (shiftMask | controlMask | altMask | mod3Mask | superMask);
}

bool GleanerMonitor::isSelectionTrigger(KeySym key, ModifierMask state) {
    const ModifierMask flags = normalizedGestureFlags(state);
    if (flags == controlMask) return isSelectAllOrLocation(key);
    if (!(flags & shiftMask)) return false;
    if (flags & (superMask | mod3Mask)) return false;
    return extendKeys().contains(key);
}

bool GleanerMonitor::isSelectAllKey(KeySym key, ModifierMask state) {
    return normalizedGestureFlags(state) == controlMask && isSelectAllOrLocation(key);
}

bool GleanerMonitor::isSelectionClearingKey(KeySym key, ModifierMask state) {
    if (isModifierKey(key)) return false;
    if (isSelectionTrigger(key, state)) return false;
    const ModifierMask flags = normalizedGestureFlags(state);
    if (flags & (controlMask | superMask)) return false;
    if (extendKeys().contains(key)) return true;
    if (std::find(kClearingKeys.begin(), kClearingKeys.end(), key) != kClearingKeys.end()) return true;
    return !(flags & mod3Mask);
}

bool GleanerMonitor::holdStationary(std::optional<core::Point> downPoint, core::Point pointer, bool buttonPressed) {
    if (!buttonPressed) return false;
    if (!downPoint) return true;
    const double dx = pointer.x - downPoint->x;
    const double dy = pointer.y - downPoint->y;
    return dx * dx + dy * dy <= holdFireDriftSquared;
}

core::Point GleanerMonitor::keyboardAnchor(std::optional<core::Rect> bounds, bool isSelectAll,
                                           core::Point mouseLocation, const std::vector<ScreenArea>& screens) {
    if (isSelectAll || !bounds) return mouseLocation;
    // Accessibility and X11 share the top-left origin: the corner needs no conversion.
    const core::Point corner{minX(*bounds), minY(*bounds)};
    for (const auto& screen : screens) {
        if (contains(screen.frame, corner)) return corner;
    }
    return mouseLocation;
}

bool GleanerMonitor::isSystemChromeLocation(core::Point point, const DesktopLayout& layout) {
    const auto screen = std::find_if(layout.screens.begin(), layout.screens.end(),
                                     [&](const ScreenArea& s) { return contains(s.frame, point); });
    if (screen == layout.screens.end()) return false;
    if (layout.dockWindows) {
        for (const auto& dock : *layout.dockWindows) {
            if (contains(dock, point)) return true;
        }
    }
    return !contains(screen->workArea, point);
}

}  // namespace gleaner
