#pragma once

#include <functional>

#include "QuorinAction/UI/Popup/Model/PopupInputEvent.hpp"

namespace app {

/// The input of this application's own windows, for when the session's global input cannot be
/// recorded. It never consumes an event. Main thread.
class PopupInputFallback {
public:
    virtual ~PopupInputFallback() = default;
    virtual void start(std::function<void(const PopupInputEvent&)> handler) = 0;
    virtual void stop() = 0;
};

}  // namespace app
