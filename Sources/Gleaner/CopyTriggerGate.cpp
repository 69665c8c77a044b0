/*
 * Judges from a list of on-screen windows whether another program's overlay lies under a point,
 * and words the log line for a suppressed copy. Windows are taken in list order and the first that
 * qualifies decides, so the list must run from front to back.
 */
#include "Gleaner/CopyTriggerGate.hpp"

#include <charconv>

namespace gleaner::CopyTriggerGate {
namespace {

std::string integer(double value) {
    return std::to_string(static_cast<long long>(value));
}

// Shortest form that reads back as the same value; whole numbers keep ".0".
std::string decimal(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc{} ? end : buffer);
    // "1" becomes "1.0", while "0.5" and "1e-07" stay as they are; the letters n and i catch "nan"
    // and "inf".
    if (text.find_first_of(".e") == std::string::npos && text.find_first_of("ni") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

const std::set<std::string>& systemChromeBundleIDs() {
    // Programs that draw the desktop background and its icons.
    static const std::set<std::string> ids{"xfdesktop", "pcmanfm-desktop", "nautilus-desktop"};
    return ids;
}

const std::set<std::string>& systemUIBundleIDs() {
    // Panels, launchers and notification popups of the common desktops.
    static const std::set<std::string> ids{"org.gnome.Shell", "plasmashell", "xfce4-panel", "xfce4-notifyd",
                                           "lxpanel", "lxqt-panel", "tint2", "polybar", "dunst"};
    return ids;
}

bool contains(const core::Rect& rect, core::Point point) {
    // The right and bottom edges are excluded, so a point on the border of two adjoining windows
    // belongs to one of them.
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width &&
           point.y < rect.origin.y + rect.size.height;
}

bool canOwnKeyWindow(const OnScreenWindowInfo& window) {
    // Requiring an owner id here is what allows isForeignOverlay to dereference it later.
    return window.ownerBundleID && !systemChromeBundleIDs().contains(*window.ownerBundleID);
}

bool isForeignOverlay(const std::vector<OnScreenWindowInfo>& windows, core::Point point,
                      std::optional<pid_t> frontmostPID, pid_t selfPID, std::optional<core::Rect> displayBounds) {
    if (!frontmostPID || !displayBounds) return false;
    for (const auto& window : windows) {
        if (window.layer < 0 || !(window.alpha > 0) || !contains(window.frame, point) || !canOwnKeyWindow(window)) {
            continue;
        }
        // Our own window or an ordinary one on top settles the matter; whatever lies beneath is
        // not examined.
        if (window.ownerPID == selfPID) return false;
        if (window.layer == normalLayer) return false;
        // One unit of slack: on a 1920x1080 display, a 1919x1079 window still covers it.
        const bool covers = window.frame.size.width >= displayBounds->size.width - 1 &&
                            window.frame.size.height >= displayBounds->size.height - 1;
        // The rule flips for desktop panels: a small one counts as an overlay and a covering one
        // does not. For other programs only a covering window counts.
        if (systemUIBundleIDs().contains(*window.ownerBundleID)) return !covers;
        return covers;
    }
    return false;
}

std::string suppressionMessage(const std::vector<OnScreenWindowInfo>& windows, core::Point point, pid_t frontmostPID,
                               pid_t selfPID) {
    std::string top = "none";
    for (const auto& window : windows) {
        // Looser than the test in isForeignOverlay: desktop windows and those without an owner id
        // may be named here too.
        if (window.layer >= 0 && window.alpha > 0 && contains(window.frame, point)) {
            top = "owner=" + std::to_string(window.ownerPID) + " layer=" + std::to_string(window.layer) +
                  " alpha=" + decimal(window.alpha) + " frame=(" + integer(window.frame.origin.x) + "," +
                  integer(window.frame.origin.y) + ") " + integer(window.frame.size.width) + "x" +
                  integer(window.frame.size.height);
            break;
        }
    }
    return "copy gate: suppressed at (" + integer(point.x) + "," + integer(point.y) + ") — frontmost=" +
           std::to_string(frontmostPID) + " self=" + std::to_string(selfPID) + " top[" + top + "]";
}

}  // namespace gleaner::CopyTriggerGate
