#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/ActionGroupDef.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineNode.hpp"

namespace app {

/// One entry of the outline's context menu and what it acts on.
struct OutlineMenuItem {
    enum class Command {
        separator,
        configureGroup,            // groupID
        ungroup,                   // groupID
        addToGroup,                // the submenu's title; its entries carry actionID and groupID
        createGroupFromSelection,  // nothing: the page takes the selection
        removeFromGroup,           // actionID, groupID
        duplicate,                 // actionIDs
        remove,                    // actionIDs
    };

    Command command = Command::separator;
    std::string title = {};
    /// The key that runs it while the outline has the focus ("Ctrl+D"); "" for none.
    std::string shortcut = {};
    std::string actionID = {};
    std::string groupID = {};
    std::vector<std::string> actionIDs = {};
    std::vector<OutlineMenuItem> submenu = {};
    bool enabled = true;

    bool operator==(const OutlineMenuItem&) const = default;
};

/// What the menu is built from.
struct OutlineMenuContext {
    const std::vector<core::ActionGroupDef>& groups;
    std::function<bool(const std::string&)> isEligibleForGrouping;
    /// The ids of the selected rows.
    const std::set<std::string>& selectedRowIDs;
    /// The rows Duplicate and Delete act on: the selected rows in row order, or the clicked row
    /// alone when none is selected.
    const std::vector<const OutlineNode*>& commandRows;
    /// A deletion or duplication runs: theirs wait and their items are disabled meanwhile.
    bool commandsBusy = false;
};

/// The context menu of a clicked row: first what concerns that row (configure or dissolve its
/// user group; add it to a group or group the selection; take it out of its group), then
/// Duplicate and Delete for every suitable action of the selection (never a user group). A row
/// that offers nothing gets an empty menu.
std::vector<OutlineMenuItem> outlineContextMenu(const OutlineNode& clicked, const OutlineMenuContext& context);

}  // namespace app
