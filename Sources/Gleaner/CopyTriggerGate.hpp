#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Core/Selection/Geometry.hpp"

namespace gleaner {

/// One window on screen as the gate sees it. Frames are in screen coordinates with the origin at
/// the top left (X11's); the rule only tests containment and size, so no flip is needed.
struct OnScreenWindowInfo {
    pid_t ownerPID = 0;
    std::optional<std::string> ownerBundleID;
    /// 0 for ordinary application windows; higher layers float above them (kept above, docks and
    /// panels, override-redirect popups); negative for the desktop.
    int layer = 0;
    core::Rect frame;
    double alpha = 1.0;

    bool operator==(const OnScreenWindowInfo&) const = default;
};

/// Is a window of another process lying over a point above the frontmost application, so that a
/// synthetic copy sent now would not reach the application the user selected in?
namespace CopyTriggerGate {

/// Window layers, from the window's type and state.
inline constexpr int desktopLayer = -1;
inline constexpr int normalLayer = 0;
inline constexpr int floatingLayer = 3;
inline constexpr int panelLayer = 20;
inline constexpr int popupLayer = 101;

/// Desktop chrome that never owns the key window, and the desktop's own panels.
const std::set<std::string>& systemChromeBundleIDs();
const std::set<std::string>& systemUIBundleIDs();

/// True when the window has an application id that is not desktop chrome.
bool canOwnKeyWindow(const OnScreenWindowInfo& window);

/// The rule over a window list, front to back.
bool isForeignOverlay(const std::vector<OnScreenWindowInfo>& windows, core::Point point,
                      std::optional<pid_t> frontmostPID, pid_t selfPID, std::optional<core::Rect> displayBounds);

/// The line logged when the gate suppresses a copy.
std::string suppressionMessage(const std::vector<OnScreenWindowInfo>& windows, core::Point point, pid_t frontmostPID,
                               pid_t selfPID);

/// Half-open containment: the maximum edges lie outside.
bool contains(const core::Rect& rect, core::Point point);

}  // namespace CopyTriggerGate
}  // namespace gleaner
