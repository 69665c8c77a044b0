/*
 * Provides the one shared sub-bar hover state, created on first use.
 */
#include "QuorinAction/UI/Popup/Controllers/SubBarHoverState.hpp"

namespace app {

SubBarHoverState& SubBarHoverState::shared() {
    static SubBarHoverState state;
    return state;
}

}  // namespace app
