/*
 * Hands out one process-wide hover state, constructed on the first call.
 */
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"

namespace app {

PopupHoverState& PopupHoverState::shared() {
    static PopupHoverState state;
    return state;
}

}  // namespace app
