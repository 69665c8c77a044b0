#pragma once

#include <optional>

#include "Core/Actions/ActionMatchInfo.hpp"
#include "Core/Actions/ModifierFlags.hpp"
#include "Core/Selection/SelectionContext.hpp"

namespace core {

/// What an action is given when it is tested or run. A value, copied between threads; not
/// compared for equality.
struct ActionContext {
    SelectionContext selection = {};
    ModifierFlags modifiers = {};                         // held when the action was invoked
    bool isSecondaryClick = false;                        // a right click or a click with Shift held
    std::optional<ActionMatchInfo> match = std::nullopt;  // what the action matched, when known
};

}  // namespace core
