#pragma once

class QWidget;

namespace app {

/// Brings a top-level window of this application to the user on X11: onto the current
/// workspace, then activated through `_NET_ACTIVE_WINDOW` as a pager asks, which window
/// managers honour without their focus-stealing prevention. Nothing on other platforms.
struct X11WindowRaise {
    X11WindowRaise() = delete;
    static void bringToCurrentWorkspaceAndActivate(QWidget& window);
};

}  // namespace app
