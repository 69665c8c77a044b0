#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace gleaner {

/// One screen as the window manager lays it out (X11 coordinates, origin top-left).
struct ScreenArea {
    core::Rect frame;
    core::Rect workArea;  // the frame less the panels' reserved space

    bool operator==(const ScreenArea&) const = default;
};

/// What the chrome test needs of the desktop, read by the caller on the main thread.
struct DesktopLayout {
    std::vector<ScreenArea> screens;  // in the window manager's order
    /// Rectangles of the on-screen dock windows (_NET_WM_WINDOW_TYPE_DOCK); nothing when the
    /// window list could not be read.
    std::optional<std::vector<core::Rect>> dockWindows;
};

/// The rules that decide from raw key and pointer facts whether a gesture made or changed a
/// selection. Keys are X11 keysyms and modifiers the X11 state mask with the standard modifier
/// map; the copy-and-select modifier is Control, Alt stands where Option stood, Super where
/// Control stood. Lock, NumLock and AltGr (Mod2, Mod5) are ignored. Distances are in pixels and
/// compared squared. Every member is a pure function and may run on any thread.
class GleanerMonitor {
public:
    using KeySym = std::uint32_t;
    using ModifierMask = std::uint32_t;

    GleanerMonitor() = delete;

    static constexpr ModifierMask shiftMask = 1u << 0;
    static constexpr ModifierMask lockMask = 1u << 1;
    static constexpr ModifierMask controlMask = 1u << 2;
    static constexpr ModifierMask altMask = 1u << 3;      // Mod1
    static constexpr ModifierMask numLockMask = 1u << 4;  // Mod2
    static constexpr ModifierMask mod3Mask = 1u << 5;     // unassigned by default; Hyper on some maps
    static constexpr ModifierMask superMask = 1u << 6;    // Mod4
    static constexpr ModifierMask altGrMask = 1u << 7;    // Mod5 (ISO_Level3_Shift)

    static constexpr KeySym selectAllKey = 0x0061;       // a
    static constexpr KeySym selectLocationKey = 0x006c;  // l

    /// Left, Right, Down, Up, Home, End, Page Up, Page Down, and their keypad twins.
    static const std::set<KeySym>& extendKeys();

    static constexpr double dragThresholdSquared = 9;    // a drag moves more than 3 pixels
    static constexpr double holdDragDisarmSquared = 25;  // a pending hold is given up beyond 5 pixels
    static constexpr double holdFireDriftSquared = 4;    // a hold fires within 2 pixels of the press

    /// The press makes or changes a selection: Control-A or Control-L alone, or Shift with an
    /// extending key (also with Alt or Control added, not with Super).
    static bool isSelectionTrigger(KeySym key, ModifierMask state);
    /// Control-A or Control-L with no other modifier.
    static bool isSelectAllKey(KeySym key, ModifierMask state);
    /// The press ends a pending selection. Modifier keys alone never do.
    static bool isSelectionClearingKey(KeySym key, ModifierMask state);

    /// A mouse hold may fire now: the button is down and the pointer within 2 pixels of the
    /// press (or the press point is unknown).
    static bool holdStationary(std::optional<core::Point> downPoint, core::Point pointer, bool buttonPressed);

    /// Where a keyboard selection is anchored: the selection's top-left corner when it lies on
    /// a screen, else the pointer; always the pointer for a select-all.
    static core::Point keyboardAnchor(std::optional<core::Rect> bounds, bool isSelectAll, core::Point mouseLocation,
                                      const std::vector<ScreenArea>& screens);

    /// The point lies on desktop chrome: on a screen but outside its work area (the panels'
    /// strips), or on a dock window.
    static bool isSystemChromeLocation(core::Point point, const DesktopLayout& layout);

private:
    static ModifierMask normalizedGestureFlags(ModifierMask state);
};

}  // namespace gleaner
