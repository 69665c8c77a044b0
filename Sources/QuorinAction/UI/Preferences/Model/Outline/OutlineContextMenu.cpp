/*
 * Builds the outline's context menu as plain data: an item names a command and carries the ids it
 * needs, and nothing is run here. The clicked row's kind decides the first section; Duplicate and
 * Delete follow and take their ids from the command rows instead. Items appear in the order they
 * are pushed, and an item left at its defaults is a separator.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineContextMenu.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionCommands.hpp"

namespace app {

namespace {

using Item = OutlineMenuItem;
using Command = OutlineMenuItem::Command;

void addRowSection(const OutlineNode& clicked, const OutlineMenuContext& c, std::vector<Item>& items) {
    if (const auto* custom = std::get_if<OutlineNode::CustomGroup>(&clicked.kind)) {
        items.push_back({.command = Command::configureGroup, .title = core::L("Configure Group…"), .groupID = custom->group.id});
        items.push_back({});
        items.push_back({.command = Command::ungroup, .title = core::L("Ungroup"), .groupID = custom->group.id});
    } else if (const auto* standalone = std::get_if<OutlineNode::StandaloneAction>(&clicked.kind)) {
        const auto id = standalone->action->id();
        // Leaving here also withholds the offer to group the selection, so an ineligible action
        // adds nothing to this section.
        if (!c.isEligibleForGrouping(id)) return;
        if (!c.groups.empty()) {
            Item add{.command = Command::addToGroup, .title = core::L("Add to Group")};
            for (const auto& group : c.groups)
                add.submenu.push_back({.command = Command::addToGroup, .title = group.title, .actionID = id, .groupID = group.id});
            items.push_back(std::move(add));
        }
        // The clicked row has to be one of at least two selected rows; a click outside the
        // selection must not offer to group rows the user did not click.
        if (c.selectedRowIDs.size() >= 2 && c.selectedRowIDs.contains(id))
            items.push_back({.command = Command::createGroupFromSelection, .title = core::L("Create Group from Selection…")});
    } else if (const auto* member = std::get_if<OutlineNode::GroupMember>(&clicked.kind)) {
        items.push_back({.command = Command::removeFromGroup,
                         .title = core::L("Remove from Group"),
                         .actionID = member->action->id(),
                         .groupID = member->parentGroupID});
    }
}

}  // namespace

std::vector<OutlineMenuItem> outlineContextMenu(const OutlineNode& clicked, const OutlineMenuContext& context) {
    std::vector<Item> items;
    addRowSection(clicked, context, items);

    // Two lists, since an action may allow one command and not the other; each command then
    // carries only the ids it can handle.
    std::vector<std::string> duplicable;
    std::vector<std::string> deletable;
    for (const auto* row : context.commandRows) {
        if (!row || row->isCustomGroup()) continue;
        const auto action = row->action();
        if (!action) continue;
        if (core::ActionIdentity::canDuplicate(*action)) duplicable.push_back(action->id());
        if (ActionDeletion::canDelete(*action)) deletable.push_back(action->id());
    }
    // The separator needs something on both sides. This is tested before either item below is
    // pushed, while `items` still holds the row's section alone.
    if ((!duplicable.empty() || !deletable.empty()) && !items.empty()) items.push_back({});
    if (!duplicable.empty()) {
        // While a command is running the item stays in the menu but is disabled.
        items.push_back({.command = Command::duplicate,
                         .title = core::L("Duplicate"),
                         .shortcut = "Ctrl+D",
                         .actionIDs = std::move(duplicable),
                         .enabled = !context.commandsBusy});
    }
    if (!deletable.empty()) {
        items.push_back({.command = Command::remove,
                         .title = core::L("Delete"),
                         .actionIDs = std::move(deletable),
                         .enabled = !context.commandsBusy});
    }
    return items;
}

}  // namespace app
