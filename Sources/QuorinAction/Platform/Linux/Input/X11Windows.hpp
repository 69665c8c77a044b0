#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Selection/Geometry.hpp"

using Display = struct _XDisplay;

namespace app {

/// One connection to the X server for one backend. Xlib is used from one thread at a time per
/// connection, so each backend owns one and locks it around every request.
class X11Connection {
public:
    /// Opens $DISPLAY; null when there is no X server.
    static std::unique_ptr<X11Connection> open();
    /// Installs the process's X error handler (once), so that a window that vanishes while it
    /// is read does not end the process; opening a connection does it too.
    static void installErrorHandler();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

private:
    explicit X11Connection(Display* display) : display_(display) {}
    Display* display_;
    std::mutex mutex_;
};

/// The EWMH and ICCCM reads the capture backends share. Every read of a window that vanished
/// answers nothing. Callers hold the connection's lock.
namespace X11Windows {

using WindowId = unsigned long;

std::optional<WindowId> activeWindow(Display* display);
/// Asks for `mask`'s events of `window` and answers whether the window still exists once that
/// is in effect (one round trip). Only then will its destruction be reported: nothing may be
/// kept about a window already gone, whose number the server hands to the next client's windows.
bool watch(Display* display, WindowId window, long mask);
/// Managed windows, bottom to top.
std::vector<WindowId> clientListStacking(Display* display);
/// _NET_WM_PID, else the process of the client that created the window (XRes).
std::optional<pid_t> processOf(Display* display, WindowId window);
std::optional<std::string> stringProperty(Display* display, WindowId window, const char* name);
std::vector<std::string> atomListProperty(Display* display, WindowId window, const char* name);
std::optional<std::uint32_t> cardinalProperty(Display* display, WindowId window, const char* name);
/// WM_CLASS as (instance, class).
std::optional<std::pair<std::string, std::string>> wmClass(Display* display, WindowId window);
/// The top-level windows of the screen (frames and override-redirect windows), top first, with
/// their frames in root coordinates, whether they are mapped and whether they are override-redirect.
struct TopLevel {
    WindowId window = 0;
    core::Rect frame;
    bool viewable = false;
    bool overrideRedirect = false;
};
std::vector<TopLevel> topLevelsFromTop(Display* display);
/// The managed client inside a frame: the frame itself when it is managed, else the first
/// descendant (two levels) that is.
std::optional<WindowId> clientOf(Display* display, WindowId frame, const std::vector<WindowId>& managed);
/// The process of the window on top at `point` (root coordinates): the managed client of the
/// frame there, or an override-redirect window; nothing over the bare root window.
std::optional<pid_t> processAt(Display* display, core::Point point);
/// The screen's size.
core::Rect screenBounds(Display* display);

}  // namespace X11Windows
}  // namespace app
