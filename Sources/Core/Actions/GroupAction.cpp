/*
 * Backs a group entry that does nothing when performed itself. It stores no member list: each
 * subActions call filters the list the caller passes by id prefix, so the answer follows whatever
 * is in that list at the time.
 */
#include "Core/Actions/GroupAction.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Text.hpp"

namespace core {

GroupAction::GroupAction(std::string id, std::string title, ActionIcon icon, ActionChrome chrome,
                         std::optional<ExtensionActionRules> rules, std::vector<std::string> keywords)
    : id_(std::move(id)),
      title_(std::move(title)),
      icon_(std::move(icon)),
      chrome_(std::move(chrome)),
      rules_(std::move(rules)),
      keywords_(std::move(keywords)) {}

bool GroupAction::isEnabled(const ActionContext& context) const {
    if (!rules_) return !text::isBlank(context.selection.text);
    return rules_->resolveVisibility(context).enabled;
}

std::optional<ActionMatchInfo> GroupAction::matchInfo(const ActionContext& context) const {
    // A group without rules reports no match even when isEnabled accepts the selection.
    if (!rules_) return std::nullopt;
    return rules_->resolveVisibility(context).match;
}

ActionResult GroupAction::perform(const ActionContext&) const { return result::None{}; }

ActionList GroupAction::subActions(const ActionList& actions) const {
    // The point keeps similar names apart: for the id "a.b", "a.b.c" and "a.b.c.d" are members,
    // while "a.bc" is not.
    const auto prefix = id_ + ".";
    ActionList members;
    for (const auto& action : actions) {
        const auto actionID = action->id();
        if (actionID == id_ || !actionID.starts_with(prefix)) continue;
        if (action->chrome().launchesAI() || ActionIdentity::isCompletionPseudoAction(*action)) continue;
        members.push_back(action);
    }
    return members;
}

}  // namespace core
