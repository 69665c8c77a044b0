#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"

namespace core {

/// One row of a toggle list of the catalogue's top-level entries.
struct TopLevelActionItem {
    std::string id;
    std::string title;
    ActionIcon icon;
    bool isGroup = false;    // an extension group or a user group
    bool isAI = false;       // launches AI
    bool isEnabled = false;  // the row's toggle state
    /// A package that may not run: why, in a row's few words; it has no toggle then.
    std::optional<std::string> offReason = std::nullopt;

    bool operator==(const TopLevelActionItem&) const = default;
};

/// Flattens the catalogue into rows that show each top-level entry once: groups as single
/// rows, their members hidden, AI presets left out.
namespace TopLevelActionResolver {

/// The title and icon the user sees for an action.
using PresentationProvider = std::function<ActionPresentationModel(const Action&)>;

/// In catalogue order. Members of user groups and the actions of packages that declare a group
/// are reached through their group and get no row. AI-launching rows follow the AI switch,
/// every other row the disabled ids. Titles and icons come from `presentationProvider` when
/// given (called once per action that is not an AI preset), else from the actions.
std::vector<TopLevelActionItem> resolveTopLevelItems(const ActionList& catalogue,
                                                     const std::set<std::string>& customGroupMemberIDs,
                                                     const std::set<std::string>& disabledActionIDs,
                                                     bool isAIEnabled,
                                                     const PresentationProvider& presentationProvider = {});

}  // namespace TopLevelActionResolver
}  // namespace core
