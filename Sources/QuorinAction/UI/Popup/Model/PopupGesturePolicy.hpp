#pragma once

#include "Core/Actions/Action.hpp"

namespace app {

/// What a single click on a bar button does.
struct PopupGesturePolicy {
    enum class SingleClick { perform, openSubActions };

    SingleClick singleClick = SingleClick::perform;

    /// A group whose chrome opens its sub-actions opens its sub-bar; every other action
    /// (word completions too) runs. Main thread (it reads the action's chrome).
    static PopupGesturePolicy of(const core::Action& action);

    bool operator==(const PopupGesturePolicy&) const = default;
};

}  // namespace app
