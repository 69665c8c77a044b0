#pragma once

#include <sys/types.h>

#include <string>

#include "Core/Selection/RunningApplication.hpp"

namespace app {

/// Brings an application's window to the front the way pagers do: a _NET_ACTIVE_WINDOW request
/// to the window manager for the application's newest top-level window, confirmed by the
/// manager's own _NET_ACTIVE_WINDOW.
class X11WindowActivator {
public:
    X11WindowActivator() = delete;

    /// False when the process has quit, has no managed window, or the window did not become the
    /// active one within `timeout` seconds. `display` empty means DISPLAY.
    static bool activate(pid_t processIdentifier, double timeout = 1.0, const std::string& display = {});
    /// The application's own window while the window manager still lists it; once it is gone,
    /// the newest window of its process, as above.
    static bool activate(const core::RunningApplication& application, double timeout = 1.0,
                         const std::string& display = {});
};

}  // namespace app
