#pragma once

#include <functional>

#include "QuorinAction/UI/Popup/Model/PopupInputEvent.hpp"

namespace app {

/// Where a showing's input monitors deliver, on the main thread.
struct PopupInputHandlers {
    std::function<void(const PopupInputEvent&)> onInput;
    /// Another window became active; `ownProcess` when it is one of this process's.
    std::function<void(bool ownProcess)> onWindowActivated;
    std::function<void()> onDesktopChanged;
    /// A menu of this application opened (true) or closed (false).
    std::function<void(bool tracking)> onMenuTracking;
};

}  // namespace app
