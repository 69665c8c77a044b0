/*
 * Keeps the edits of the two group pages in memory and writes them through the port on save or
 * create. The editor serves two kinds of group: an id found among the port's groups is a user
 * group and is written as a whole, while any other id is treated as an extension's group, whose
 * name and icon go into an override and whose order is stored separately. The kind is looked up on
 * each call, not remembered. `show` has to come before `save`, because `save` writes whatever the
 * fields hold.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/GroupForms.hpp"

#include <algorithm>
#include <iterator>

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineDropPolicy.hpp"
#include "QuorinAction/UI/Preferences/Model/RowReordering.hpp"

namespace app {

namespace {

/// The Unicode space separators (category Zs) and the tab: a name keeps its line breaks.
bool isNameSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string GroupPageRules::trimmedName(std::string_view name) {
    // Works on code points because several of these spaces take more than one byte in UTF-8.
    const auto scalars = core::text::scalars(name);
    auto first = std::find_if_not(scalars.begin(), scalars.end(), isNameSpace);
    // The backward search ends at `first`, so a name made only of spaces gives an empty range
    // instead of running past the start. "  My Group " becomes "My Group".
    auto last = std::find_if_not(scalars.rbegin(), std::make_reverse_iterator(first), isNameSpace).base();
    return core::text::fromScalars(std::vector<char32_t>(first, last));
}

core::ActionPtr GroupPageRules::action(const core::ActionList& actions, const std::string& id) {
    // Null entries in the catalogue are passed over.
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a && a->id() == id; });
    return found == actions.end() ? nullptr : *found;
}

const core::ActionGroupDef* GroupEditorForm::groupDef() const {
    const auto& groups = port_.groups();
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == groupID_; });
    // Points into the port's own list, so use it at once and don't hold it across a call that
    // changes the groups.
    return found == groups.end() ? nullptr : &*found;
}

bool GroupEditorForm::saveDisabled() const {
    if (GroupPageRules::trimmedName(title).empty()) return true;
    // A user group may be saved without members; an extension's group may not.
    return !isCustomGroup() && memberIDs.empty();
}

const char* GroupEditorForm::nameCaption() const {
    return isCustomGroup() ? GroupPageRules::userGroupCaption : "The extension's actions open behind this icon in the popup bar.";
}

const char* GroupEditorForm::footnote() const {
    return isCustomGroup() ? "Drag to reorder. Drag actions onto the group in the Actions list to add more."
                           : "Drag to reorder the actions behind this extension's icon.";
}

std::string GroupEditorForm::memberIcon(const std::string& memberID) const {
    const auto found = memberIconOverrides.find(memberID);
    return found == memberIconOverrides.end() ? std::string() : found->second;
}

GroupEditorForm::MemberPresentation GroupEditorForm::presentation(const std::string& memberID) const {
    const auto action = GroupPageRules::action(port_.actions(), memberID);
    if (!action) return {memberID, std::nullopt};
    const auto pending = memberIcon(memberID);
    // An icon chosen on the page wins over the stored one, so the row previews the edit before it
    // is saved.
    if (!pending.empty()) return {port_.displayTitle(*action), core::ActionIcon::symbol(pending)};
    // A stored custom icon with an empty pending one is cleared on save: the action's own icon.
    const auto stored = port_.override(memberID);
    if (stored && stored->customIconSymbol) return {port_.displayTitle(*action), action->icon()};
    return {port_.displayTitle(*action), port_.tableIcon(*action)};
}

void GroupEditorForm::show() {
    // A page shown again must not reload, or the unsaved edits would be overwritten by the stored
    // values.
    if (loaded_) return;
    loaded_ = true;
    load();
}

void GroupEditorForm::load() {
    if (const auto* def = groupDef()) {
        title = def->title;
        iconName = def->iconName.empty() ? "folder" : def->iconName;
        memberIDs = def->memberActionIDs;
    } else {
        const auto stored = port_.override(groupID_);
        const auto action = GroupPageRules::action(port_.actions(), groupID_);
        // The user's own title comes first, then the action's title; with neither the title is
        // empty, which keeps saving disabled.
        if (stored && stored->customTitle) {
            title = *stored->customTitle;
        } else {
            title = action ? action->title() : std::string();
        }
        // The cast of a missing action gives null, so the icon then falls through to the stored
        // override or "folder".
        const auto* configurable = dynamic_cast<const core::ConfigurableAction*>(action.get());
        if (stored && stored->customIconSymbol) {
            iconName = *stored->customIconSymbol;
        } else if (configurable && !configurable->preferenceIconName().empty()) {
            iconName = configurable->preferenceIconName();
        } else {
            iconName = "folder";
        }
        memberIDs = port_.memberActionIDs(groupID_);
    }
    memberIconOverrides.clear();
    // Every member gets an entry, "" when it has no custom icon, which gives `save` a value to
    // compare for each of them.
    for (const auto& id : memberIDs) {
        const auto stored = port_.override(id);
        memberIconOverrides[id] = stored && stored->customIconSymbol ? *stored->customIconSymbol : std::string();
    }
}

void GroupEditorForm::move(const std::string& memberID, int gap) {
    memberIDs = RowReordering::reordering(memberIDs, memberID, gap);
}

void GroupEditorForm::remove(const std::string& memberID) {
    std::erase(memberIDs, memberID);
    // Dropping the entry too keeps `save` from writing a pending icon for an action that has left
    // the group; its stored override stays as it was.
    memberIconOverrides.erase(memberID);
}

void GroupEditorForm::save() {
    const auto name = GroupPageRules::trimmedName(title);
    const auto icon = iconName.empty() ? std::string("folder") : iconName;
    if (isCustomGroup()) {
        port_.updateGroup(groupID_, name, icon, memberIDs);
    } else {
        // An empty name is passed as no title, not as an empty one.
        port_.setOverride(groupID_, name.empty() ? std::nullopt : std::optional(name), icon, std::nullopt);
        port_.setExtensionGroupMemberOrder(groupID_, memberIDs);
    }
    for (const auto& [id, pending] : memberIconOverrides) {
        const auto stored = port_.override(id);
        const auto current = stored && stored->customIconSymbol ? *stored->customIconSymbol : std::string();
        // Members whose icon did not change get no write. With "star" stored, a pending "star" is
        // skipped and a pending "" goes on to clear the symbol.
        if (pending == current) continue;
        // The call takes title, symbol and text together, so the stored title and text are handed
        // back to let the icon alone change.
        port_.setOverride(id, stored ? stored->customTitle : std::nullopt,
                          pending.empty() ? std::nullopt : std::optional(pending),
                          stored ? stored->customIconText : std::nullopt);
    }
}

void GroupEditorForm::ungroup() {
    // For an extension's group this does nothing.
    if (isCustomGroup()) port_.ungroup(groupID_);
}

core::ActionList NewGroupForm::members() const {
    core::ActionList result;
    const auto& actions = port_.actions();
    for (const auto& id : memberActionIDs_) {
        if (auto action = GroupPageRules::action(actions, id)) result.push_back(std::move(action));
    }
    return result;
}

std::string NewGroupForm::memberCountText(std::size_t count) {
    if (count == 0) return core::L("No actions yet. Drag actions into this group in the Actions list.");
    if (count == 1) return core::L("1 action will be grouped.");
    // Zero and one have sentences of their own above, so the number is inserted from two on.
    return localizedWith("%@ actions will be grouped.", std::to_string(count));
}

std::string NewGroupForm::defaultTitle() const { return OutlineDropPolicy::newGroupTitle(port_.groups()); }

void NewGroupForm::show() {
    // Only a truly empty title is filled, so a typed one survives another showing. A title of
    // spaces stays here and is replaced in `create`.
    if (title.empty()) title = defaultTitle();
}

std::optional<std::string> NewGroupForm::create() {
    auto name = GroupPageRules::trimmedName(title);
    // The default is worked out anew here, from the groups that exist at this moment.
    if (name.empty()) name = defaultTitle();
    return port_.createGroup(name, iconName, memberActionIDs_);
}

}  // namespace app
