/*
 * Maps an action's popup behavior to its single click: `showSubActions` opens sub-actions, any
 * other value performs.
 */
#include "QuorinAction/UI/Popup/Model/PopupGesturePolicy.hpp"

namespace app {

PopupGesturePolicy PopupGesturePolicy::of(const core::Action& action) {
    return {action.chrome().popupBehavior() == core::ActionChrome::PopupBehavior::showSubActions
                ? SingleClick::openSubActions
                : SingleClick::perform};
}

}  // namespace app
