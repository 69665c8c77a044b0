#pragma once

#include "Core/Actions/Action.hpp"

namespace core {

/// Finds the members of a group by testing the action's conformance at run time.
struct SubActionResolver {
    /// `action.subActions(actions)` when the action provides sub-actions, else an empty list.
    ActionList subActions(const Action& action, const ActionList& actions) const;
};

}  // namespace core
