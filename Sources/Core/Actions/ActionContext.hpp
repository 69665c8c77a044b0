#pragma once

#include <memory>
#include <optional>

#include "Core/Actions/ActionMatchInfo.hpp"
#include "Core/Actions/ModifierFlags.hpp"
#include "Core/Selection/SelectionContext.hpp"

namespace core {

class PreparedSelectionText;

/// What an action is given when it is tested or run. A value, copied between threads; not
/// compared for equality.
struct ActionContext {
    SelectionContext selection = {};
    ModifierFlags modifiers = {};                         // held when the action was invoked
    bool isSecondaryClick = false;                        // a right click or a click with Shift held
    std::optional<ActionMatchInfo> match = std::nullopt;  // what the action matched, when known
    /// The selection text prepared once for the enablement test of every action offered for this
    /// selection (`ActionVisibility::prepare`); copies share it. Without it, or when it was made
    /// for a text of another length, each test prepares the text for itself. Code that changes
    /// `selection.text` of a prepared context must reset it.
    std::shared_ptr<const PreparedSelectionText> preparedText = nullptr;
};

}  // namespace core
