#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"

namespace app {

PopupHoverState& PopupHoverState::shared() {
    static PopupHoverState state;
    return state;
}

void PopupHoverState::setLocation(std::optional<core::Point> value) {
    if (location.get() != value) location.set(value);
}

}  // namespace app
