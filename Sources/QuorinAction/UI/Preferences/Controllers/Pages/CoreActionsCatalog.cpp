/*
 * Presents the coordinator and the application's managers to the Actions page as one catalogue,
 * for reading, regrouping and following changes. The coordinator is fetched on every call, so the
 * same object serves before and after loading: until then lists are empty, questions answer no and
 * changes are dropped. observeChanges joins the separate sources into one notice and connects to
 * the late ones once they exist.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/CoreActionsCatalog.hpp"

#include "QuorinAction/AI/AIAction.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"

namespace app {

namespace {
// Returned by reference while there is no coordinator, so they must outlive each call.
const core::ActionList noActions;
const std::vector<core::ActionGroupDef> noGroups;
}  // namespace

const core::ActionList& CoreActionsCatalog::actions() const {
    const auto* c = coordinator();
    return c ? c->actions() : noActions;
}

const std::vector<core::ActionGroupDef>& CoreActionsCatalog::groups() const {
    const auto* c = coordinator();
    return c ? c->actionGroupDefs() : noGroups;
}

core::ActionList CoreActionsCatalog::presetActions() const {
    core::ActionList result;
    if (!s_.ai) return result;
    // Every call makes new action objects, so their addresses differ from one build to the next
    // and cannot serve to tell whether the presets changed.
    for (const auto& preset : s_.ai->presets()) result.push_back(std::make_shared<AIAction>(preset.id, preset.title, *s_.ai));
    return result;
}

bool CoreActionsCatalog::isEligibleForGrouping(const std::string& actionID) const {
    const auto* c = coordinator();
    return c && c->isEligibleForGrouping(actionID);
}

std::vector<std::string> CoreActionsCatalog::memberActionIDs(const std::string& groupID) const {
    const auto* c = coordinator();
    return c ? c->memberActionIDs(groupID) : std::vector<std::string>{};
}

void CoreActionsCatalog::setExtensionGroupMemberOrder(const std::string& groupID, const std::vector<std::string>& memberIDs) {
    if (auto* c = coordinator()) c->setExtensionGroupMemberOrder(groupID, memberIDs);
}

void CoreActionsCatalog::addToGroup(const std::string& actionID, const std::string& groupID,
                                    std::optional<std::ptrdiff_t> index) {
    if (auto* c = coordinator()) c->addToGroup(actionID, groupID, index);
}

void CoreActionsCatalog::removeFromGroup(const std::string& actionID, const std::string& groupID) {
    if (auto* c = coordinator()) c->removeFromGroup(actionID, groupID);
}

std::optional<std::string> CoreActionsCatalog::createGroup(const std::string& title, const std::string& iconName,
                                                           const std::vector<std::string>& memberIDs) {
    auto* c = coordinator();
    return c ? c->createGroup(title, iconName, memberIDs) : std::nullopt;
}

bool CoreActionsCatalog::moveActions(const std::set<std::size_t>& from, std::size_t to) {
    auto* c = coordinator();
    // False covers both a missing coordinator and a move it declined.
    return c && c->moveActions(from, to);
}

void CoreActionsCatalog::ungroup(const std::string& groupID) {
    if (auto* c = coordinator()) c->ungroup(groupID);
}

// Each source gets its own copy of the notice. The callback for loading also uses this object, so
// the catalogue must outlive the returned subscriptions.
std::vector<core::Subscription> CoreActionsCatalog::observeChanges(std::function<void()> notice) const {
    std::vector<core::Subscription> subscriptions;
    subscriptions.push_back(s_.customizations.overrides().subscribe([notice](const auto&) { notice(); }));
    // The coordinator and the icon manager of a loaded catalogue; followed anew once it loads.
    struct Loaded {
        core::Subscription coordinator;
        core::Subscription icons;
    };
    // Shared, because the slots are filled now or at load time and emptied by the subscription
    // returned below, all after or outside this function's own scope.
    auto loaded = std::make_shared<Loaded>();
    const auto follow = [this, loaded, notice] {
        // Assigning to the slot replaces what it held, so running follow a second time leaves one
        // subscription per source instead of doubling the notices.
        if (auto* c = coordinator()) loaded->coordinator = c->willChange().subscribe([notice](const auto&) { notice(); });
        if (auto* icons = s_.customIcons ? s_.customIcons() : nullptr)
            loaded->icons = icons->customIcons().subscribe([notice](const auto&) { notice(); });
    };
    // Connects at once if the catalogue is already loaded; otherwise both lookups give null and
    // the slots stay empty until the load callback runs.
    follow();
    if (s_.observeLoaded) {
        subscriptions.push_back(s_.observeLoaded([follow, notice] {
            // Connects first, then reports: loading itself turns the empty lists into filled ones,
            // and the sources are already followed when the listener hears of it.
            follow();
            notice();
        }));
    }
    // The two slots are not in the returned list themselves. This entry ties them to it, emptying
    // both when the caller lets its subscriptions go.
    subscriptions.push_back(core::Subscription([loaded] { *loaded = Loaded{}; }));
    subscriptions.push_back(s_.bindings.aliases().subscribe([notice](const auto&) { notice(); }));
    if (s_.ai) subscriptions.push_back(s_.ai->objectWillChange().subscribe([notice](const auto&) { notice(); }));
    return subscriptions;
}

}  // namespace app
