/*
 * Turns a user group into a row that runs nothing itself and hands out its member actions. The
 * chrome asks for a sub-bar, `isEnabled` decides whether the row is usable, and `subActions` picks
 * the members from the list the caller passes in. The group stores ids, not actions, so it holds
 * no pointers into the catalogue.
 */
#include "Core/Actions/CustomGroupAction.hpp"

#include <algorithm>

#include "Core/System/Text.hpp"

namespace core {

CustomGroupAction::CustomGroupAction(std::string id, std::string title, const std::string& iconName,
                                     std::vector<std::string> memberActionIDs,
                                     const std::filesystem::path& customIconsDirectory)
    : id_(std::move(id)),
      title_(std::move(title)),
      icon_(ActionIcon::resolve(iconName, customIconsDirectory)),
      memberActionIDs_(std::move(memberActionIDs)) {}

CustomGroupAction::CustomGroupAction(const ActionGroupDef& group,
                                     const std::filesystem::path& customIconsDirectory)
    : CustomGroupAction(group.id, group.title, group.iconName, group.memberActionIDs, customIconsDirectory) {}

ActionChrome CustomGroupAction::groupChrome() {
    return ActionChrome({.badge = ActionChrome::Badge::none(),
                         .rowStyle = ActionChrome::RowStyle::actionGroup,
                         .popupBehavior = ActionChrome::PopupBehavior::showSubActions,
                         .source = ActionChrome::Source::builtin(),
                         .outputKind = ExtensionOutputKind::none});
}

bool CustomGroupAction::isEnabled(const ActionContext& context) const {
    return !memberActionIDs_.empty() && !text::isBlank(context.selection.text);
}

// Gives an empty result because the row's popup behaviour is `showSubActions`; the work is left to
// the members.
ActionResult CustomGroupAction::perform(const ActionContext&) const { return result::None{}; }

ActionList CustomGroupAction::subActions(const ActionList& actions) const {
    ActionList members;
    // Walking `actions` rather than the ids sets the order and drops ids with no action: ids b, x,
    // a against actions a, c, b give a, b. An id listed twice does not repeat its action.
    for (const auto& action : actions) {
        const auto actionID = action->id();
        if (std::find(memberActionIDs_.begin(), memberActionIDs_.end(), actionID) != memberActionIDs_.end())
            members.push_back(action);
    }
    return members;
}

}  // namespace core
