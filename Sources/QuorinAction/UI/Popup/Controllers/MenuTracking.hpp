#pragma once

#include "Core/System/Subject.hpp"

namespace app {

/// Whether a menu of this application is open (the tray menu): the menu reports its opening and
/// closing, the popup follows it while it shows, so a click in the menu does not end a showing.
/// The popup assembly owns the process's one and lends it to the tray. Main thread only.
class MenuTracking final {
public:
    MenuTracking() = default;
    MenuTracking(const MenuTracking&) = delete;
    MenuTracking& operator=(const MenuTracking&) = delete;

    void didBegin() { isTracking.set(true); }
    void didEnd() { isTracking.set(false); }

    core::Published<bool> isTracking{false};
};

}  // namespace app
