/*
 * Keeps the action catalogue, the user's groups and the custom actions in step with the registry
 * and the settings. The registry owns the catalogue and this class mirrors it, announcing each
 * change before the new value is set. Group edits work on a copy of the definitions, which is then
 * filtered, published, saved and given to the registry in one place. Catalogue changes are
 * followed by sorting group members into catalogue order. Start-up runs as a chain of callbacks,
 * and the work belongs on the main thread.
 */
#include "Core/Actions/ActionCoordinator.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/BuiltinRegistry.hpp"
#include "Core/Actions/SubActionResolver.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/SettingsDocument.hpp"
#include "Core/Settings/StoredValueBackup.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"

namespace core {
namespace {

using Keys = SettingKeys;

void assertCoordinatorOnMainThread() {
    if (!MainQueue::isMainThread())
        reportProgrammingError("The action coordinator was used off the main thread");
}

// Compares the shared pointers, not the ids, so an action replaced by a new object with the same
// id counts as a change.
bool sameList(const ActionList& a, const ActionList& b) { return a == b; }

// Returns the first match or null. The pointer leads into the given list and is valid only while
// that list is unchanged.
const ActionPtr* findAction(const ActionList& actions, const std::string& id) {
    for (const auto& action : actions)
        if (action->id() == id) return &action;
    return nullptr;
}

bool hasGroup(const std::vector<ActionGroupDef>& groups, const std::string& id) {
    return std::any_of(groups.begin(), groups.end(),
                       [&id](const ActionGroupDef& group) { return group.id == id; });
}

/// Action id to its first index in the catalogue.
std::unordered_map<std::string, std::size_t> positionsIn(const ActionList& actions) {
    std::unordered_map<std::string, std::size_t> positions;
    for (std::size_t index = 0; index < actions.size(); ++index)
        positions.emplace(actions[index]->id(), index);
    return positions;
}

std::size_t positionOf(const std::unordered_map<std::string, std::size_t>& positions, const std::string& id) {
    const auto found = positions.find(id);
    // An id outside the catalogue gets the largest index, so sorting puts it after every known
    // one.
    return found == positions.end() ? std::numeric_limits<std::size_t>::max() : found->second;
}

using CustomActions = std::vector<CustomAction>;

json::Json encodeCustomActions(const CustomActions& actions) {
    auto array = json::Json::array();
    for (const auto& action : actions) array.push_back(action.toJson());
    return array;
}

// All or nothing: an exception from one element abandons the whole list. Nothing is returned for
// unreadable bytes, while a stored empty array gives an empty list. Loading treats both alike, but
// persistCustomActions needs the difference to decide what to keep aside.
std::optional<CustomActions> decodeStoredCustomActions(
    std::string_view bytes, const std::shared_ptr<const CustomActionServices>& services) {
    const auto decodeList = [&services](const json::Json& value) {
        if (!value.is_array()) throw json::typeMismatch("custom actions", "an array");
        CustomActions actions;
        actions.reserve(value.size());
        for (const auto& element : value) actions.push_back(CustomAction::fromJson(element, services));
        return actions;
    };
    try {
        if (auto document = SettingsDocument<CustomActions>::decode(bytes, decodeList))
            return std::move(document->payload);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

ActionCoordinator::ActionCoordinator(ActionRegistry& registry, RuleEngine& ruleEngine,
                                     ExtensionManaging& extensionManager, SettingsStore& settingsStore,
                                     ActionCustomizationManager& customizations, ActionBindingStore& bindings,
                                     std::shared_ptr<const CustomActionServices> customActionServices,
                                     BuiltinsFactory makeBuiltins, UUIDSource uuidSource)
    : registry_(registry),
      ruleEngine_(ruleEngine),
      extensionManager_(extensionManager),
      settingsStore_(settingsStore),
      customizations_(customizations),
      bindings_(bindings),
      customActionServices_(std::move(customActionServices)),
      makeBuiltins_(std::move(makeBuiltins)),
      makeUUID_(std::move(uuidSource)),
      alive_(std::make_shared<char>(0)) {
    // Subscribed in the body, once the members the callback uses have been constructed. Observers
    // hear of the change before the new list is set.
    registrySubscription_ =
        registry_.actionsPublisher().subscribeWithCurrent([this](const ActionList& published) {
            willChange_.send({});
            actions_.set(published);
        });
}

ActionCoordinator::~ActionCoordinator() = default;

void ActionCoordinator::mirrorRegistry() {
    // Stops early when the lists already agree, so observers are not told twice when the
    // subscription has delivered the same list. Callers use this before code that looks actions up
    // in the mirrored list.
    if (sameList(actions_.get(), registry_.actions())) return;
    willChange_.send({});
    actions_.set(registry_.actions());
}

void ActionCoordinator::setGroups(Groups groups) {
    willChange_.send({});
    actionGroupDefs_.set(std::move(groups));
}

// Loading

void ActionCoordinator::loadInitialState(const std::filesystem::path& extensionsDirectory,
                                         const std::filesystem::path& rulesURL,
                                         DictionaryLookup dictionaryLookup,
                                         std::function<void()> completion) {
    // A call from another thread posts itself to the main queue and returns at once, so the
    // completion has not run by then.
    if (!MainQueue::isMainThread()) {
        // The weak pointer expires when the coordinator is destroyed. Each callback tests it
        // before touching `this`, and a late one does nothing, which also means the completion is
        // not called.
        std::weak_ptr<char> alive = alive_;
        MainQueue::post([this, alive, extensionsDirectory, rulesURL,
                         dictionaryLookup = std::move(dictionaryLookup),
                         completion = std::move(completion)]() mutable {
            if (alive.lock())
                loadInitialState(extensionsDirectory, rulesURL, std::move(dictionaryLookup),
                                 std::move(completion));
        });
        return;
    }
    std::weak_ptr<char> alive = alive_;
    // Both callbacks are set before extensions load, so that actions reported during loading reach
    // the registry.
    extensionManager_.setOnRegister([this, alive](const ActionList& actions) {
        if (alive.lock()) registry_.registerActions(actions);
    });
    extensionManager_.setOnUnregister([this, alive](const std::string& actionID) {
        if (alive.lock()) registry_.unregister(actionID);
    });

    // Built-ins are registered directly, before the asynchronous steps. A factory given to the
    // constructor replaces the standard set.
    registry_.registerBuiltIns(makeBuiltins_
                                   ? makeBuiltins_(settingsStore_, dictionaryLookup)
                                   : BuiltinRegistry::makeCoreBuiltins(settingsStore_, dictionaryLookup,
                                                                       customActionServices_->paths));

    // The steps are nested because each starts when the one before reports back: rules,
    // extensions, custom actions, then groups. Groups come last, when the actions they refer to
    // have had their chance to load.
    ruleEngine_.loadRules(rulesURL,
                          [this, alive, extensionsDirectory, completion = std::move(completion)]() mutable {
                              if (!alive.lock()) return;
                              extensionManager_.loadExtensions(
                                  extensionsDirectory, [this, alive, completion = std::move(completion)] {
                                      if (!alive.lock()) return;
                                      loadCustomActions();
                                      loadGroupDefs();
                                      if (completion) completion();
                                  });
                          });
}

void ActionCoordinator::loadGroupDefs() {
    assertCoordinatorOnMainThread();
    const auto stored = settingsStore_.get(Keys::actionGroups());
    auto groups =
        ActionGroupDef::decodeOrEmpty(stored ? std::optional<std::string>(stored->bytes) : std::nullopt);
    // A copy goes to the published value, since the next line moves the list into the registry.
    // Nothing is filtered or saved here, so members that are not loaded stay in their groups.
    setGroups(groups);
    registry_.setGroupDefs(std::move(groups));
}

void ActionCoordinator::reset() {
    assertCoordinatorOnMainThread();
    setGroups({});
    registry_.setGroupDefs({});
    // The key is set to nothing instead of an encoded empty list, and loadGroupDefs treats a
    // missing value as no bytes.
    settingsStore_.set(Keys::actionGroups(), std::nullopt);
}

// Queries

std::vector<std::string> ActionCoordinator::memberActionIDs(const std::string& groupID) const {
    // A user group answers from its own definition, so its list may include members that are not
    // loaded now.
    for (const auto& group : actionGroupDefs())
        if (group.id == groupID) return group.memberActionIDs;
    const auto* action = findAction(actions(), groupID);
    if (!action) return {};
    std::vector<std::string> ids;
    // An action that picks its own members is asked for them, and its answer is final even when
    // empty.
    if (dynamic_cast<const SubActionProviding*>(action->get())) {
        for (const auto& sub : SubActionResolver{}.subActions(**action, actions())) ids.push_back(sub->id());
        return ids;
    }
    // Otherwise membership is read from the id. With the dot in the prefix, group "tools" takes
    // "tools.copy" but not "toolset".
    const auto prefix = groupID + ".";
    for (const auto& candidate : actions()) {
        auto id = candidate->id();
        if (id != groupID && id.starts_with(prefix)) ids.push_back(std::move(id));
    }
    return ids;
}

// Catalogue changes

void ActionCoordinator::registerAction(ActionPtr action) {
    assertCoordinatorOnMainThread();
    registry_.registerAction(std::move(action));
}

void ActionCoordinator::unregister(const std::string& actionID) {
    assertCoordinatorOnMainThread();
    registry_.unregister(actionID);
}

void ActionCoordinator::replaceActions(const ActionRegistry::Predicate& matching,
                                       const ActionList& replacements) {
    assertCoordinatorOnMainThread();
    registry_.replaceRegisteredActions(matching, replacements);
    // The mirror must be current before the groups are synchronised, because the eligibility test
    // used there looks members up in it.
    mirrorRegistry();
    syncGroupMemberOrder();
}

bool ActionCoordinator::moveActions(const std::set<std::size_t>& from, std::size_t to) {
    assertCoordinatorOnMainThread();
    // When the registry reports no move, the groups are left alone and nothing is saved.
    if (!registry_.moveActions(from, to)) return false;
    syncGroupMemberOrder();
    return true;
}

void ActionCoordinator::setExtensionGroupMemberOrder(const std::string& groupID,
                                                     const std::vector<std::string>& memberIDs) {
    assertCoordinatorOnMainThread();
    registry_.setExtensionGroupMemberOrder(groupID, memberIDs);
    mirrorRegistry();
}

// Group rules

std::unordered_set<std::string> ActionCoordinator::extensionGroupPackageIDs() const {
    // Collects packages that already show a group of their own in the bar. Their actions are
    // refused as members of user groups by both eligibility tests.
    std::unordered_set<std::string> packages;
    for (const auto& action : actions()) {
        const auto chrome = action->chrome();
        if (chrome.popupBehavior() != ActionChrome::PopupBehavior::showSubActions) continue;
        if (auto package = ActionIdentity::extensionPackageID(chrome)) packages.insert(std::move(*package));
    }
    return packages;
}

// Taken before an edit and passed on as the groups that may be dropped if the edit empties them. A
// group that was empty beforehand is not in the set and so survives.
std::set<std::string> ActionCoordinator::nonEmptyGroupIDs() const {
    std::set<std::string> ids;
    for (const auto& group : actionGroupDefs())
        if (!group.memberActionIDs.empty()) ids.insert(group.id);
    return ids;
}

bool ActionCoordinator::isEligibleForGrouping(const std::string& actionID) const {
    const auto* action = findAction(actions(), actionID);
    // The strict test for adding: the action must be loaded and must not itself be a user group.
    // isEligible below is the looser test for members already in place.
    if (!action || hasGroup(actionGroupDefs(), actionID) || !ActionIdentity::isEligibleForGrouping(**action))
        return false;
    const auto package = ActionIdentity::extensionPackageID(**action);
    return !package || !extensionGroupPackageIDs().contains(*package);
}

bool ActionCoordinator::isEligible(const std::string& actionID, const std::string& groupID,
                                   const std::set<std::string>& existing, const Groups& groups) const {
    // Judges membership against the `groups` passed in, which may be a list still being edited.
    // Trimming serves only the test; the caller keeps its own text.
    const auto id = text::trim(actionID);
    if (id.empty() || id == groupID || id.starts_with(ActionIdentity::kUserGroupPrefix) ||
        id == ActionIdentity::kAIToolsID || id == ActionIdentity::kCompletionID || hasGroup(groups, id))
        return false;
    // An action belongs to one user group at most, so being listed in another group rules it out.
    for (const auto& group : groups) {
        if (group.id != groupID && std::find(group.memberActionIDs.begin(), group.memberActionIDs.end(),
                                             id) != group.memberActionIDs.end())
            return false;
    }
    if (const auto* action = findAction(actions(), id)) {
        if (!ActionIdentity::isEligibleForGrouping(**action)) return false;
        const auto package = ActionIdentity::extensionPackageID(**action);
        return !package || !extensionGroupPackageIDs().contains(*package);
    }
    // A member that is not loaded now (a switched-off extension) keeps its place, but such an
    // id cannot be added anew.
    return existing.contains(id);
}

void ActionCoordinator::saveAndApplyGroupDefs(Groups groups,
                                              const std::set<std::string>& pruningEmptiedFrom) {
    // Groups are filtered one after another, each seeing the lists already filtered. If A and B
    // both list x, A loses it because B has it, and B then keeps it because A no longer does. The
    // last group wins.
    for (auto& group : groups) {
        // The members before filtering count as existing, which is what lets those not loaded now
        // pass the test.
        const std::set<std::string> existing(group.memberActionIDs.begin(), group.memberActionIDs.end());
        std::vector<std::string> kept;
        for (const auto& member : group.memberActionIDs)
            if (isEligible(member, group.id, existing, groups)) kept.push_back(member);
        group.memberActionIDs = std::move(kept);
    }
    // Only groups that had members before the edit are dropped when empty. One the user created
    // without members is kept.
    std::erase_if(groups, [&pruningEmptiedFrom](const ActionGroupDef& group) {
        return group.memberActionIDs.empty() && pruningEmptiedFrom.contains(group.id);
    });
    // Two copies are handed out before the final move, so the published, saved and registry lists
    // are the same.
    setGroups(groups);
    saveGroupDefs(groups);
    registry_.setGroupDefs(std::move(groups));
}

void ActionCoordinator::saveGroupDefs(const Groups& groups) {
    // This must come before the write, which replaces the old bytes. The decoder passed in decides
    // whether they were readable.
    StoredValueBackup::keepAsideIfUndecodableData(settingsStore_, Keys::actionGroups().name,
                                                  ActionGroupDef::isDecodable);
    settingsStore_.set(Keys::actionGroups(), Data{ActionGroupDef::encode(groups)});
}

void ActionCoordinator::syncGroupMemberOrder() {
    if (actionGroupDefs().empty()) return;
    // Positions come from the registry itself, not from the mirror, so the order used is the
    // latest one.
    const auto positions = positionsIn(registry_.actions());
    const auto byPosition = [&positions](const std::string& a, const std::string& b) {
        return positionOf(positions, a) < positionOf(positions, b);
    };
    auto groups = actionGroupDefs();
    bool changed = false;
    for (auto& group : groups) {
        auto members = group.memberActionIDs;
        // With a catalogue of a, b, c, the members c, x, a become a, c, x: x is unknown and goes
        // last. The stable sort keeps several unknown ids in their existing order.
        std::stable_sort(members.begin(), members.end(), byPosition);
        if (members != group.memberActionIDs) {
            changed = true;
            group.memberActionIDs = std::move(members);
        }
    }
    // Taken after the members were sorted, so comparing with it reveals only a change in the order
    // of the groups; `changed` covers the members.
    const auto before = groups;
    std::stable_sort(
        groups.begin(), groups.end(),
        [&byPosition](const ActionGroupDef& a, const ActionGroupDef& b) { return byPosition(a.id, b.id); });
    // Nothing moved, so nothing is published or saved.
    if (!changed && groups == before) return;
    // The empty set means that reordering alone drops no group.
    saveAndApplyGroupDefs(std::move(groups), {});
}

void ActionCoordinator::syncCatalogOrder(const std::string& groupID,
                                         const std::vector<std::string>& memberIDs) {
    // Places the members right behind their group in the catalogue order. With rows a, G, b, c and
    // members c, a, the result is G, c, a, b.
    if (memberIDs.empty()) return;
    auto rows = registry_.actions();
    if (!findAction(rows, groupID)) return;
    const std::unordered_set<std::string> members(memberIDs.begin(), memberIDs.end());
    std::unordered_map<std::string, ActionPtr> byID;
    // Members are taken out of the rows and held by id, so they can be put back in the given
    // order.
    std::erase_if(rows, [&](const ActionPtr& action) {
        auto id = action->id();
        if (!members.contains(id)) return false;
        byID.emplace(std::move(id), action);
        return true;
    });
    // Searched for only now, because the removal shifted the rows. The group is missing if it was
    // listed among its own members, and then nothing is written.
    const auto group =
        std::find_if(rows.begin(), rows.end(), [&groupID](const ActionPtr& a) { return a->id() == groupID; });
    if (group == rows.end()) return;
    ActionList placed;
    // Ids without a catalogue action are skipped; they remain in the group definition.
    for (const auto& id : memberIDs)
        if (const auto found = byID.find(id); found != byID.end()) placed.push_back(found->second);
    rows.insert(group + 1, placed.begin(), placed.end());

    // The rearranged rows are local. The registry learns of them through the stored order and the
    // call that follows, so the order has to be saved first.
    std::vector<std::string> order;
    order.reserve(rows.size());
    for (const auto& row : rows) order.push_back(row->id());
    StoredValueBackup::set(settingsStore_, Keys::actionOrder(), order);
    registry_.setGroupDefs(actionGroupDefs());
}

// Group edits

std::string ActionCoordinator::makeUniqueID(std::string_view prefix) const {
    const auto registered = registry_.registeredActionIDs();
    // An id counts as taken if it is registered, names a group, is in the mirrored catalogue or
    // belongs to a stored custom action.
    const auto inUse = [&](const std::string& id) {
        return registered.contains(id) || hasGroup(actionGroupDefs(), id) || findAction(actions(), id) ||
               std::any_of(customActions_.begin(), customActions_.end(),
                           [&id](const CustomAction& action) { return action.id() == id; });
    };
    for (;;) {
        // The first eight characters of the UUID are lower-cased and put after the prefix:
        // "A1B2C3D4" with "custom." gives "custom.a1b2c3d4". A taken id leads to another try, so
        // the source must not keep repeating one value.
        std::string id(prefix);
        for (const char c : makeUUID_().substr(0, 8))
            id += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (!inUse(id)) return id;
    }
}

std::optional<std::string> ActionCoordinator::createGroup(const std::string& title,
                                                          const std::string& iconName,
                                                          const std::vector<std::string>& memberActionIDs) {
    assertCoordinatorOnMainThread();
    // Recorded before the new id exists, so a group created with no eligible members is not
    // pruned, while an old group that loses its last member to it is.
    const auto prune = nonEmptyGroupIDs();
    std::vector<std::string> members;
    // Blank, ineligible and repeated ids are skipped without an error; the rest keep the order
    // given.
    for (const auto& given : memberActionIDs) {
        auto id = text::trim(given);
        if (id.empty() || !isEligibleForGrouping(id) ||
            std::find(members.begin(), members.end(), id) != members.end())
            continue;
        members.push_back(std::move(id));
    }
    auto groups = actionGroupDefs();
    // Membership moves: an action chosen for the new group leaves the one that held it.
    for (auto& group : groups) {
        std::erase_if(group.memberActionIDs, [&members](const std::string& id) {
            return std::find(members.begin(), members.end(), id) != members.end();
        });
    }
    auto id = makeUniqueID(ActionIdentity::kUserGroupPrefix);
    // A blank icon name becomes "folder"; any other is stored exactly as given.
    groups.push_back({id, title, text::trim(iconName).empty() ? "folder" : iconName, std::move(members)});
    saveAndApplyGroupDefs(std::move(groups), prune);
    // Confirms that the group is in the published list before its id is returned.
    if (!hasGroup(actionGroupDefs(), id)) return std::nullopt;
    return id;
}

void ActionCoordinator::updateGroup(std::string groupID, const std::string& title,
                                    const std::string& iconName,
                                    const std::vector<std::string>& memberActionIDs) {
    assertCoordinatorOnMainThread();
    auto groups = actionGroupDefs();
    const auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == groupID; });
    if (group == groups.end()) return;
    auto prune = nonEmptyGroupIDs();
    // The edited group is exempt from pruning, so the user can remove all its members and keep it.
    prune.erase(groupID);
    // Lets current members that are not loaded stay, although they could not be added anew.
    const std::set<std::string> existing(group->memberActionIDs.begin(), group->memberActionIDs.end());
    std::vector<std::string> members;
    for (const auto& given : memberActionIDs) {
        auto id = text::trim(given);
        // Checked against the published groups, so an action held by another group is refused
        // here, whereas createGroup and addToGroup move it.
        if (id.empty() || !isEligible(id, groupID, existing, actionGroupDefs()) ||
            std::find(members.begin(), members.end(), id) != members.end())
            continue;
        members.push_back(std::move(id));
    }
    group->title = title;
    group->iconName = text::trim(iconName).empty() ? "folder" : iconName;
    // Copied, not moved, because the list is needed again for the catalogue order.
    group->memberActionIDs = members;
    saveAndApplyGroupDefs(std::move(groups), prune);
    // The catalogue has to follow the new member order, since syncGroupMemberOrder sorts by
    // catalogue position and would otherwise undo it.
    syncCatalogOrder(groupID, members);
}

void ActionCoordinator::addToGroup(const std::string& actionID, std::string groupID,
                                   std::optional<std::ptrdiff_t> index) {
    assertCoordinatorOnMainThread();
    if (!hasGroup(actionGroupDefs(), groupID)) return;
    const auto id = text::trim(actionID);
    if (id.empty() || !isEligibleForGrouping(id) || id == groupID) return;
    const auto prune = nonEmptyGroupIDs();
    auto groups = actionGroupDefs();
    for (auto& group : groups) {
        auto& members = group.memberActionIDs;
        // Removed from every group first, because a copy left in a later group would make the
        // filter drop it from the target. In the target itself, `index` then counts without the
        // action: moving a to 2 in a, b, c gives b, c, a.
        std::erase(members, id);
        if (group.id != groupID) continue;
        // An index equal to the size is allowed and means the end. A missing, negative or larger
        // one also appends.
        if (index && *index >= 0 && static_cast<std::size_t>(*index) <= members.size()) {
            members.insert(members.begin() + *index, id);
        } else {
            members.push_back(id);
        }
    }
    saveAndApplyGroupDefs(std::move(groups), prune);
}

void ActionCoordinator::removeFromGroup(const std::string& actionID, std::string groupID) {
    assertCoordinatorOnMainThread();
    if (!hasGroup(actionGroupDefs(), groupID)) return;
    // The group is in this set if it has members now, so taking out the last one removes the group
    // too.
    const auto prune = nonEmptyGroupIDs();
    auto groups = actionGroupDefs();
    for (auto& group : groups)
        if (group.id == groupID) std::erase(group.memberActionIDs, actionID);
    saveAndApplyGroupDefs(std::move(groups), prune);
}

void ActionCoordinator::ungroup(std::string groupID) {
    assertCoordinatorOnMainThread();
    auto groups = actionGroupDefs();
    // Only the definition goes; the member actions stay registered and may join another group. The
    // empty set below keeps other groups that happen to be empty.
    std::erase_if(groups, [&groupID](const ActionGroupDef& group) { return group.id == groupID; });
    saveAndApplyGroupDefs(std::move(groups), {});
}

// Custom actions

void ActionCoordinator::loadCustomActions() {
    assertCoordinatorOnMainThread();
    const auto stored = settingsStore_.get(Keys::customActions());
    std::optional<CustomActions> decoded;
    // Missing, empty or undecodable data leads to an empty list. The stored bytes are not touched
    // here, so unreadable data stays until the next save.
    if (stored && !stored->bytes.empty())
        decoded = decodeStoredCustomActions(stored->bytes, customActionServices_);
    customActions_ = decoded ? std::move(*decoded) : CustomActions{};
    ActionList actions;
    actions.reserve(customActions_.size());
    // The registry gets its own shared copies, so later edits to customActions_ do not alter an
    // action that is already in use.
    for (const auto& action : customActions_) actions.push_back(std::make_shared<CustomAction>(action));
    registry_.registerActions(actions);
}

void ActionCoordinator::persistCustomActions(CustomActions list) {
    // The list in memory changes first. If encoding fails, the new list is used for this run and
    // the settings keep the earlier one.
    customActions_ = std::move(list);
    std::string encoded;
    try {
        encoded = SettingsDocument<CustomActions>{1, customActions_}.encoded(encodeCustomActions);
    } catch (const std::exception&) {
        return;
    }
    // Loading treats undecodable bytes as an empty list, so the first save after that would
    // overwrite them; this step runs while they are still there.
    StoredValueBackup::keepAsideIfUndecodableData(
        settingsStore_, Keys::customActions().name, [this](std::string_view bytes) {
            return decodeStoredCustomActions(bytes, customActionServices_).has_value();
        });
    settingsStore_.set(Keys::customActions(), Data{std::move(encoded)});
}

void ActionCoordinator::saveCustomAction(const CustomAction& action) {
    assertCoordinatorOnMainThread();
    auto list = customActions_;
    const auto existing = std::find_if(list.begin(), list.end(), [&action](const CustomAction& stored) {
        return stored.id() == action.id();
    });
    // An action with a known id is replaced where it stands, so editing does not change its place
    // in the stored list; a new one goes to the end.
    if (existing != list.end()) {
        *existing = action;
    } else {
        list.push_back(action);
    }
    persistCustomActions(std::move(list));
    // Registered as a new object, which the pointer comparison in mirrorRegistry sees as a change
    // even when the id is the same.
    registry_.registerAction(std::make_shared<CustomAction>(action));
    mirrorRegistry();
    syncGroupMemberOrder();
}

void ActionCoordinator::deleteCustomAction(const std::string& actionID) {
    assertCoordinatorOnMainThread();
    auto list = customActions_;
    std::erase_if(list, [&actionID](const CustomAction& action) { return action.id() == actionID; });
    // Removed from the stored list before the registry lets go of it, and the mirror is refreshed
    // before the groups are filtered.
    persistCustomActions(std::move(list));
    registry_.unregister(actionID);
    mirrorRegistry();

    if (!actionGroupDefs().empty()) {
        const auto prune = nonEmptyGroupIDs();
        auto groups = actionGroupDefs();
        // The id must be erased explicitly. The group filter keeps members that are no longer
        // loaded, so it would not drop a deleted action by itself. A group emptied by this is
        // removed.
        for (auto& group : groups) std::erase(group.memberActionIDs, actionID);
        saveAndApplyGroupDefs(std::move(groups), prune);
    }
    // The disabled mark, the alias and the user's override are cleared too, so none of them
    // outlives the action. The disabled set is written only if the id was in it.
    auto disabled = settingsStore_.get(Keys::disabledActionIDs());
    if (disabled.erase(actionID) > 0) settingsStore_.set(Keys::disabledActionIDs(), disabled);
    (void)bindings_.setAlias(std::nullopt, actionID);
    customizations_.resetOverride(actionID);
    syncGroupMemberOrder();
}

std::optional<CustomAction> ActionCoordinator::duplicateCustomAction(const std::string& actionID) {
    assertCoordinatorOnMainThread();
    const auto source =
        std::find_if(customActions_.begin(), customActions_.end(),
                     [&actionID](const CustomAction& action) { return action.id() == actionID; });
    if (source == customActions_.end()) return std::nullopt;
    // Copied, because `source` points into customActions_, which saving the duplicate replaces.
    const auto original = *source;
    const auto entry = customizations_.override(actionID);
    // The copy is named after what the user sees: a title overridden as "Notes" gives "Notes
    // Copy". The override is built into the duplicate, which has no override entry of its own.
    const auto title = (entry && entry->customTitle ? *entry->customTitle : original.title()) + " Copy";
    const auto iconName = entry && entry->customIconSymbol ? *entry->customIconSymbol : original.iconName();
    CustomAction duplicate(customActionServices_, makeUniqueID("custom."), title, iconName, original.type(),
                           original.chrome(), original.rules());

    // Saving comes first, because addToGroup accepts only an action found in the catalogue. The
    // order is set next, so the duplicate follows the original there as well.
    saveCustomAction(duplicate);
    insertActionOrderAfter(duplicate.id(), actionID);
    for (const auto& group : actionGroupDefs()) {
        const auto& members = group.memberActionIDs;
        const auto at = std::find(members.begin(), members.end(), actionID);
        if (at == members.end()) continue;
        // Copied out: adding replaces the list this loop walks.
        const auto groupID = group.id;
        // One past the original's position: an original at index 0 puts the duplicate at 1.
        addToGroup(duplicate.id(), groupID, (at - members.begin()) + 1);
        // The loop has to end here, since its list has just been replaced.
        break;
    }
    return duplicate;
}

void ActionCoordinator::insertActionOrderAfter(const std::string& newID, const std::string& originalID) {
    assertCoordinatorOnMainThread();
    auto order = settingsStore_.get(Keys::actionOrder());
    // With no stored order, the current catalogue serves as the starting point; otherwise the
    // saved order would hold only the new id.
    if (order.empty()) {
        for (const auto& action : registry_.actions()) order.push_back(action->id());
    }
    // The new action may already be in the order, so it is taken out first. With a, b, c, n,
    // placing n after a gives a, n, b, c.
    std::erase(order, newID);
    const auto original = std::find(order.begin(), order.end(), originalID);
    // If the original is not in the order, the new id goes to the end.
    order.insert(original == order.end() ? order.end() : original + 1, newID);
    // The order must be stored before sorting, as sortActions is given no list. The mirror and
    // then the groups follow, each relying on the step before.
    StoredValueBackup::set(settingsStore_, Keys::actionOrder(), order);
    registry_.sortActions();
    mirrorRegistry();
    syncGroupMemberOrder();
}

}  // namespace core
