/*
 * Passes the group pages' reads and edits on to the coordinator that exists at the moment of the
 * call. A method fetches the pointer once, tests that same copy and uses it at once, so no pointer
 * is kept from one call to the next. Without a coordinator, reads come back empty, edits are
 * dropped silently, and creating a group answers nullopt, which callers must treat as "no group
 * made".
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreGroupEditing.hpp"

namespace app {

namespace {
// The two list getters return references, so their empty answers must be objects that outlive the
// call; a temporary list would dangle.
const core::ActionList noGroupPageActions;
const std::vector<core::ActionGroupDef> noGroupPageGroups;
}  // namespace

const core::ActionList& CoreGroupEditing::actions() const {
    const auto* c = coordinator();
    return c ? c->actions() : noGroupPageActions;
}

const std::vector<core::ActionGroupDef>& CoreGroupEditing::groups() const {
    const auto* c = coordinator();
    return c ? c->actionGroupDefs() : noGroupPageGroups;
}

std::vector<std::string> CoreGroupEditing::memberActionIDs(const std::string& groupID) const {
    const auto* c = coordinator();
    return c ? c->memberActionIDs(groupID) : std::vector<std::string>{};
}

void CoreGroupEditing::updateGroup(const std::string& groupID, const std::string& title, const std::string& iconName,
                                   const std::vector<std::string>& memberIDs) {
    if (auto* c = coordinator()) c->updateGroup(groupID, title, iconName, memberIDs);
}

void CoreGroupEditing::setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs) {
    if (auto* c = coordinator()) c->setExtensionGroupMemberOrder(groupID, memberIDs);
}

void CoreGroupEditing::ungroup(const std::string& groupID) {
    if (auto* c = coordinator()) c->ungroup(groupID);
}

std::optional<std::string> CoreGroupEditing::createGroup(const std::string& title, const std::string& iconName,
                                                         const std::vector<std::string>& memberIDs) {
    auto* c = coordinator();
    return c ? c->createGroup(title, iconName, memberIDs) : std::nullopt;
}

}  // namespace app
