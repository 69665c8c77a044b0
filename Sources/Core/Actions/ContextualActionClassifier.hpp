#pragma once

#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"

/// Decides from an action alone (never from a selection) whether it appears only for text of a
/// particular shape (a calculation, a date, an address, a path, a single word, or its own
/// pattern) and describes that shape for the settings. Pure; any thread.
namespace core::ContextualActionClassifier {

/// Nothing when the action is not contextual. Descriptions are localized at each call.
std::optional<std::string> triggerDescription(const Action& action);
bool isContextual(const Action& action);
/// Peels keyword, delivery and menu decorators until another kind of action is reached.
const Action& unwrap(const Action& action);

}  // namespace core::ContextualActionClassifier
