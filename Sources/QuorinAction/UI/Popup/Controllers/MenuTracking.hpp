#pragma once

#include "Core/System/Subject.hpp"

namespace app {

/// Whether a menu of this application is open (the tray menu): the menu reports its opening and
/// closing, the popup follows it while it shows, so a click in the menu does not end a showing.
/// `shared()` is the process's. Main thread only.
class MenuTracking {
public:
    MenuTracking() = default;
    MenuTracking(const MenuTracking&) = delete;
    MenuTracking& operator=(const MenuTracking&) = delete;

    static MenuTracking& shared();

    void didBegin() { isTracking.set(true); }
    void didEnd() { isTracking.set(false); }

    core::Published<bool> isTracking{false};
};

}  // namespace app
