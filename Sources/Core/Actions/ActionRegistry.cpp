/*
 * Holds the registered actions and the user groups, and sorts them into one catalogue that the bar
 * and the palette draw their lists from. A change to the actions, the groups or the stored order
 * runs sortActions, which ends in publish; publish builds a new catalogue with the facts of each
 * row worked out in advance. The bar's list is lazy and tests rows as they are asked for, while
 * the palette tests its rows at once. Lists already handed out keep the catalogue they were made
 * from, so a later change does not disturb them.
 */
#include "Core/Actions/ActionRegistry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <tuple>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Actions/ContextualActionClassifier.hpp"
#include "Core/Actions/CustomGroupAction.hpp"
#include "Core/Actions/GroupAction.hpp"
#include "Core/Actions/PasteRequiringAction.hpp"
#include "Core/Actions/SubActionResolver.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/StoredValueBackup.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/SystemPaths.hpp"

namespace core {
namespace {

using Keys = SettingKeys;

// The registry's state has no lock, so methods that change it or build lists from it make this
// check before they touch it.
void assertRegistryOnMainThread() {
    if (!MainQueue::isMainThread())
        reportProgrammingError("The action registry was used off the main thread");
}

// Sort position of one action, compared field by field. A provider at offset 4 with no stored
// place may get (2, 0, 4, 0, 0, 4) and its sub-action at offset 9 (2, 0, 4, 1, max, 9); an
// unrelated action at offset 5 gets (2, 0, 5, 0, 0, 5). The shared slot 4 keeps the sub-action
// right behind its provider and ahead of offset 5.
struct SortKey {
    ActionPtr action;
    std::int64_t tier = 0;
    std::int64_t rank = 0;
    std::int64_t slot = 0;
    std::int64_t subRank = 0;
    std::int64_t subOrder = 0;
    std::int64_t stableOffset = 0;

    // The tuple holds references to this key's fields, so it must not outlive the key.
    auto ordering() const { return std::tie(tier, rank, slot, subRank, subOrder, stableOffset); }
};

// The part of a sort key that a sub-action takes over from its provider.
struct Placement {
    std::int64_t tier = 0;
    std::int64_t rank = 0;
};

bool isGroupRow(const ActionChrome& chrome) {
    return chrome.popupBehavior() == ActionChrome::PopupBehavior::showSubActions;
}

bool isGated(const Action& action) { return dynamic_cast<const GatedExtensionAction*>(&action) != nullptr; }

bool isDisabledInSettings(const std::string& id, const std::optional<std::string>& package,
                          const std::set<std::string>& disabledIDs,
                          const std::set<std::string>& disabledPackages) {
    if (disabledIDs.contains(id)) return true;
    // An action without a package can be switched off only by its id.
    return package && disabledPackages.contains(*package);
}

bool canPerform(const Action& action, bool requiresLiveSelection, const ActionContext& context) {
    // Text that came from the clipboard is no live selection, so an action that needs one is
    // refused before its own isEnabled is asked.
    if (context.selection.isClipboardFallback && requiresLiveSelection) return false;
    return action.isEnabled(context);
}

/// Whether an id names a sub-action of a hidden extension group (the group's id and a point
/// start it) or a member of a hidden user group.
bool belongsToHiddenGroup(const std::string& id, const std::unordered_set<std::string>& hiddenGroupIDs,
                          const std::unordered_map<std::string, std::string>& memberToGroup) {
    // For the id "pkg.tools.trim" the loop tests "pkg" and then "pkg.tools". The full id is not
    // tested here; callers check the row's own id separately.
    if (hiddenGroupIDs.empty()) return false;
    for (auto dot = id.find('.'); dot != std::string::npos; dot = id.find('.', dot + 1)) {
        if (hiddenGroupIDs.contains(id.substr(0, dot))) return true;
    }
    const auto group = memberToGroup.find(id);
    return group != memberToGroup.end() && hiddenGroupIDs.contains(group->second);
}

/// The context every row's test reads: its selection prepared once for all of them, so no action
/// converts a large selection for itself. A copy only when the caller had not prepared it.
class PreparedContext {
public:
    // The caller's context is kept by address and must outlive this object. context_ may also
    // point into own_, so the object must stay where it was built: a copy would still point into
    // the first one.
    explicit PreparedContext(const ActionContext& context) : context_(&context) {
        // Prepared text counts only if it fits the present selection; text prepared for another
        // selection is made anew.
        if (context.preparedText && context.preparedText->fits(context.selection.text)) return;
        own_ = context;
        ActionVisibility::prepare(*own_);
        context_ = &*own_;
    }
    const ActionContext& get() const { return *context_; }

private:
    const ActionContext* context_;
    std::optional<ActionContext> own_;
};

}  // namespace

// One published state of the registry. The uint32 values in it are positions that hold for both
// actions and rows, so the two must keep the same length and order. Bar lists share ownership of
// it, and a new publication swaps in another Catalogue instead of changing this one.
struct ActionRegistry::Catalogue {
    ActionList actions;
    std::vector<CatalogueRow> rows;  // one per action, in its order
    std::unordered_map<std::string, std::string> memberToGroup;
    std::vector<std::uint32_t> groupRows, inlineRows, completionRows;

    /// What depends on more than one row, or on the classifier: worked out for the first list
    /// made after the publication.
    struct Structure {
        std::vector<char> contextual;
        std::vector<std::uint32_t> contextualRows;
        /// The group rows whose failing hides the row: a group whose id and a point start the
        /// row's id, and the user group it belongs to.
        std::vector<std::vector<std::uint32_t>> hidingGroups;
        /// The rows each row offers as sub-actions, and the rows that offer it.
        std::vector<std::vector<std::uint32_t>> members, offeredBy;
    };
    // Empty until structuredCatalogue fills it; BarList reads it without a check, so that call has
    // to come first.
    std::optional<Structure> structure;
};

// catalogue_ starts as an empty catalogue, not as null, so lists asked for before the first
// registration come out empty.
ActionRegistry::ActionRegistry(SettingsStore& settingsStore, std::filesystem::path customIconsDirectory,
                               ContextualTest isContextual)
    : settingsStore_(settingsStore),
      customIconsDirectory_(std::move(customIconsDirectory)),
      isContextual_(std::move(isContextual)),
      catalogue_(std::make_shared<Catalogue>()) {}

ActionRegistry& ActionRegistry::shared() {
    // A function-local static is built on the first call, so the settings store and the folders
    // are not looked up before then.
    static ActionRegistry registry(DefaultSettingsStore::shared(),
                                   SystemPaths::forCurrentUser().customIconsDirectory,
                                   ContextualActionClassifier::isContextual);
    return registry;
}

std::unordered_set<std::string> ActionRegistry::registeredActionIDs() const {
    std::unordered_set<std::string> ids;
    for (const auto& action : registeredActions_) ids.insert(action->id());
    return ids;
}

void ActionRegistry::registerAction(ActionPtr action) { registerActions({std::move(action)}); }

void ActionRegistry::registerActions(const ActionList& actions) {
    assertRegistryOnMainThread();
    // An empty batch changes nothing, so it is not published either.
    if (actions.empty()) return;
    // Each id's first registered position: a later action with that id replaces it there.
    std::unordered_map<std::string, std::size_t> positions;
    positions.reserve(registeredActions_.size() + actions.size());
    // emplace keeps the first position when an id occurs twice, which is the entry a later action
    // replaces.
    for (std::size_t position = 0; position < registeredActions_.size(); ++position)
        positions.emplace(registeredActions_[position]->id(), position);
    for (const auto& action : actions) {
        // Registering B2, C, C2 over A, B where B2 has the id of B and C2 that of C: B2 replaces
        // position 1, C is added at position 2, and C2 finds position 2 and replaces C. The result
        // is A, B2, C2, sorted once at the end.
        const auto [at, added] = positions.emplace(action->id(), registeredActions_.size());
        if (added) {
            registeredActions_.push_back(action);
        } else {
            registeredActions_[at->second] = action;
        }
    }
    sortActions();
}

void ActionRegistry::registerBuiltIns(const ActionList& actions) {
    assertRegistryOnMainThread();
    auto known = registeredActionIDs();
    for (const auto& action : actions) {
        // Here the action already known wins, the reverse of registerActions. Inserting into known
        // as the loop runs also drops a second action with the same id in this batch.
        if (known.insert(action->id()).second) registeredActions_.push_back(action);
    }
    sortActions();
}

void ActionRegistry::unregister(const std::string& actionID) {
    assertRegistryOnMainThread();
    std::erase_if(registeredActions_,
                  [&actionID](const ActionPtr& action) { return action->id() == actionID; });
    sortActions();
    // Pruning after the sort is enough: the ids it drops name nothing registered, so the remaining
    // ones keep their relative order and the catalogue just published stays right.
    pruneActionOrder();
}

void ActionRegistry::replaceRegisteredActions(const Predicate& matching, const ActionList& replacements) {
    assertRegistryOnMainThread();
    std::erase_if(registeredActions_, [&matching](const ActionPtr& action) { return matching(*action); });
    // Replacements get the last offsets, so those with no stored place and no provider sort behind
    // the other such actions of their tier. No ids are compared here; the caller must not bring in
    // an id that is still registered.
    registeredActions_.insert(registeredActions_.end(), replacements.begin(), replacements.end());
    sortActions();
    pruneActionOrder();
}

void ActionRegistry::setGroupDefs(std::vector<ActionGroupDef> groups) {
    assertRegistryOnMainThread();
    groupDefs_ = std::move(groups);
    // Group rows and the membership map are built during the sort and the publication, so new
    // definitions show only after this call.
    sortActions();
}

void ActionRegistry::reset() {
    assertRegistryOnMainThread();
    registeredActions_.clear();
    groupDefs_.clear();
    // Both lists are cleared before this, so publish also records an empty membership map. Stored
    // settings such as the action order are left as they are.
    publish({});
}

// Reads each action's chrome, id and type once and keeps the answers as a row, so making a list
// later needs only isEnabled from the action itself. Called with the finished order; groupDefs_
// must already be the one that order was built from, because the membership map is taken from it
// here.
void ActionRegistry::publish(ActionList catalogue) {
    auto published = std::make_shared<Catalogue>();
    auto& rows = published->rows;
    rows.reserve(catalogue.size());
    for (const auto& action : catalogue) {
        const auto chrome = action->chrome();
        const bool gated = isGated(*action);
        // Taken before the push, so it is the position the new row will have.
        const auto index = static_cast<std::uint32_t>(rows.size());
        rows.push_back(CatalogueRow{
            .id = action->id(),
            .excludedFromBar = gated || ActionIdentity::isAIPreset(chrome),
            .excludedFromPalette = gated || chrome.launchesAI() ||
                                   chrome.popupBehavior() == ActionChrome::PopupBehavior::provideCompletions,
            .isGroup = isGroupRow(chrome),
            .requiresLiveSelection = chrome.requiresLiveSelection(),
            .requiresPasteTarget = dynamic_cast<const PasteRequiringAction*>(action.get()) != nullptr,
            .isInline = chrome.isInlineResult(),
            .providesCompletions = dynamic_cast<const WordCompletionProviding*>(action.get()) != nullptr,
            .popupBehavior = chrome.popupBehavior(),
            .packageID = ActionIdentity::extensionPackageID(chrome),
        });
        if (rows.back().isGroup) published->groupRows.push_back(index);
        if (rows.back().isInline) published->inlineRows.push_back(index);
        if (rows.back().providesCompletions) published->completionRows.push_back(index);
    }
    published->memberToGroup = customGroupMembership();
    published->actions = catalogue;
    // Swapped in before actions_ is set, so code that reacts to the new list and asks the registry
    // for rows already gets the matching catalogue.
    catalogue_ = std::move(published);
    actions_.set(std::move(catalogue));
}

// Works out the relations between rows on the first call after a publication and returns the
// stored result afterwards. Although const, it writes through the shared pointer, so lists that
// share the catalogue see the same structure.
const std::shared_ptr<ActionRegistry::Catalogue>& ActionRegistry::structuredCatalogue() const {
    auto& catalogue = *catalogue_;
    if (catalogue.structure) return catalogue_;
    const auto count = catalogue.rows.size();
    Catalogue::Structure structure;
    structure.contextual.assign(count, 0);
    structure.hidingGroups.resize(count);
    structure.members.resize(count);
    structure.offeredBy.resize(count);
    std::unordered_map<std::string, std::vector<std::uint32_t>> groupsByID;
    // An id maps to a list of rows because nothing in this step requires group ids to be unique.
    for (const auto group : catalogue.groupRows) groupsByID[catalogue.rows[group].id].push_back(group);
    std::unordered_map<const Action*, std::uint32_t> rowOf;
    rowOf.reserve(count);
    // Rows are looked up by the action's address. An action that stands behind two user groups has
    // two rows, and emplace keeps the first of them.
    for (std::uint32_t index = 0; index < count; ++index) rowOf.emplace(catalogue.actions[index].get(), index);
    const SubActionResolver resolver;
    for (std::uint32_t index = 0; index < count; ++index) {
        const auto& row = catalogue.rows[index];
        const auto& action = *catalogue.actions[index];
        if (isContextual_ && isContextual_(action)) {
            structure.contextual[index] = 1;
            structure.contextualRows.push_back(index);
        }
        // If the group "pkg" stands at row 3, the row "pkg.trim" gets 3 here through its prefix; a
        // row in a user group gets that group's row through the membership map.
        auto& hiding = structure.hidingGroups[index];
        const auto addGroups = [&](const std::string& groupID) {
            if (const auto found = groupsByID.find(groupID); found != groupsByID.end())
                hiding.insert(hiding.end(), found->second.begin(), found->second.end());
        };
        if (!groupsByID.empty()) {
            for (auto dot = row.id.find('.'); dot != std::string::npos; dot = row.id.find('.', dot + 1))
                addGroups(row.id.substr(0, dot));
            if (const auto group = catalogue.memberToGroup.find(row.id); group != catalogue.memberToGroup.end())
                addGroups(group->second);
        }
        // A group picks its members from a list by each action alone, so its members among any
        // part of the catalogue are its members among the whole that lie in that part.
        if (dynamic_cast<const SubActionProviding*>(&action)) {
            for (const auto& member : resolver.subActions(action, catalogue.actions)) {
                const auto found = rowOf.find(member.get());
                // A sub-action that is not itself a row of the catalogue has no index and is left
                // out of both relations.
                if (found == rowOf.end()) continue;
                structure.members[index].push_back(found->second);
                structure.offeredBy[found->second].push_back(index);
            }
        }
    }
    // Stored only when complete, so an exception thrown while building leaves the catalogue
    // without a structure and the next call starts over.
    catalogue.structure = std::move(structure);
    return catalogue_;
}

bool ActionRegistry::moveActions(const std::set<std::size_t>& from, std::size_t to) {
    assertRegistryOnMainThread();
    ActionList rows = actions();
    // The set is ordered, so its last element is the largest position and one test covers them
    // all. to may equal the row count, which means the end. A refused move changes nothing.
    if (from.empty() || *from.rbegin() >= rows.size() || to > rows.size()) return false;

    ActionList moved;
    moved.reserve(from.size());
    for (const auto position : from) moved.push_back(rows[position]);
    // Erased from the highest position down, so the positions still to be erased stay valid.
    for (auto position = from.rbegin(); position != from.rend(); ++position)
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*position));
    // to counts rows before the removal, so it is lowered by the number of moved rows that stood
    // above it. Moving positions 0 and 1 of A, B, C, D, E to 4 leaves C, D, E; two moved rows were
    // above 4, so A, B go in at 4 - 2 = 2, giving C, D, A, B, E.
    const auto below = static_cast<std::size_t>(std::distance(from.begin(), from.lower_bound(to)));
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(to - below), moved.begin(), moved.end());

    // Sub-actions follow their provider and user groups are rebuilt from their definitions, so
    // neither is stored; AI presets are placed by the AI settings.
    const auto children = childIDs();
    std::vector<std::string> order;
    order.reserve(rows.size());
    for (const auto& row : rows) {
        if (ActionIdentity::isAIPreset(*row) || dynamic_cast<const CustomGroupAction*>(row.get())) continue;
        auto id = row->id();
        if (children.contains(id)) continue;
        order.push_back(std::move(id));
    }
    StoredValueBackup::set(settingsStore_, Keys::actionOrder(), order);
    // The sort reads the order back from the settings, so the write has to come before it.
    sortActions();
    return true;
}

void ActionRegistry::setExtensionGroupMemberOrder(const std::string& groupID,
                                                  const std::vector<std::string>& memberIDs) {
    assertRegistryOnMainThread();
    // The whole map is read, changed at one key and written back, which keeps the orders of the
    // other groups. Ids that match no member have no effect in the sort.
    auto memberOrder = settingsStore_.get(Keys::extensionGroupMemberOrder());
    memberOrder[groupID] = memberIDs;
    StoredValueBackup::set(settingsStore_, Keys::extensionGroupMemberOrder(), memberOrder);
    sortActions();
}

void ActionRegistry::pruneActionOrder() {
    assertRegistryOnMainThread();
    const auto order = settingsStore_.get(Keys::actionOrder());
    if (order.empty()) return;
    auto known = registeredActionIDs();
    // Group ids count as known too; without this a stored place of a user group would be dropped
    // as unregistered.
    for (const auto& group : groupDefs_) known.insert(group.id);
    std::vector<std::string> kept;
    kept.reserve(order.size());
    std::copy_if(order.begin(), order.end(), std::back_inserter(kept),
                 [&known](const std::string& id) { return known.contains(id); });
    // Written only when something was dropped, which spares the settings a needless change.
    if (kept != order) settingsStore_.set(Keys::actionOrder(), kept);
}

// Maps each sub-action's id to the provider it should follow. Providers are read in registration
// order and the first to offer an id keeps it; a provider that offers itself is skipped, so no
// action becomes its own parent.
ActionRegistry::ParentMap ActionRegistry::subActionParents(const IndexMap& explicitIndex) const {
    ParentMap parents;
    const SubActionResolver resolver;
    for (const auto& provider : registeredActions_) {
        if (!dynamic_cast<const SubActionProviding*>(provider.get())) continue;
        const auto providerID = provider->id();
        const bool isExtensionGroup = dynamic_cast<const GroupAction*>(provider.get()) != nullptr;
        for (const auto& sub : resolver.subActions(*provider, registeredActions_)) {
            auto subID = sub->id();
            if (subID == providerID || parents.contains(subID)) continue;
            // A sub-action the user placed explicitly keeps its own place, except in an
            // extension group, which always keeps its members together.
            if (!isExtensionGroup && explicitIndex.contains(subID)) continue;
            parents.emplace(std::move(subID), providerID);
        }
    }
    return parents;
}

// Collects what registered providers offer whether or not the user placed it, unlike
// subActionParents, which leaves some explicitly placed sub-actions out.
std::unordered_set<std::string> ActionRegistry::childIDs() const {
    std::unordered_set<std::string> children;
    const SubActionResolver resolver;
    for (const auto& provider : registeredActions_) {
        if (!dynamic_cast<const SubActionProviding*>(provider.get())) continue;
        for (const auto& sub : resolver.subActions(*provider, registeredActions_)) children.insert(sub->id());
    }
    return children;
}

// Rebuilds the catalogue in two stages: each action gets a key and is sorted by it, then user
// groups, if there are any, are woven into that order. Ends in publish on both paths, so callers
// must have finished their changes to the state and the settings before calling.
void ActionRegistry::sortActions() {
    assertRegistryOnMainThread();
    const auto order = settingsStore_.get(Keys::actionOrder());
    IndexMap explicitIndex;
    // If an id is stored twice, emplace keeps its first position.
    for (std::size_t position = 0; position < order.size(); ++position)
        explicitIndex.emplace(order[position], static_cast<std::int64_t>(position));

    const auto parents = subActionParents(explicitIndex);

    std::vector<std::string> ids;
    ids.reserve(registeredActions_.size());
    std::unordered_map<std::string, std::size_t> offsets;
    for (std::size_t offset = 0; offset < registeredActions_.size(); ++offset) {
        ids.push_back(registeredActions_[offset]->id());
        // Offsets are positions in registeredActions_, not in the sorted list; with a repeated id
        // the first one stands for it.
        offsets.emplace(ids.back(), offset);
    }
    const auto memberOrder = settingsStore_.get(Keys::extensionGroupMemberOrder());

    // Tier 0 is for actions with a stored place, ranked by it; tier 1 for built-in ones without,
    // tier 2 for the rest. In tiers 1 and 2 the rank is 0, so registration order decides through
    // the slot.
    const auto placement = [&](std::size_t offset) {
        if (const auto found = explicitIndex.find(ids[offset]); found != explicitIndex.end())
            return Placement{0, found->second};
        if (ActionIdentity::isBuiltin(*registeredActions_[offset])) return Placement{1, 0};
        return Placement{2, 0};
    };

    std::vector<SortKey> keys;
    keys.reserve(registeredActions_.size());
    for (std::size_t offset = 0; offset < registeredActions_.size(); ++offset) {
        const auto o = static_cast<std::int64_t>(offset);
        SortKey key{registeredActions_[offset]};
        key.stableOffset = o;
        const auto parent = parents.find(ids[offset]);
        const auto parentOffset = parent == parents.end() ? offsets.end() : offsets.find(parent->second);
        // A sub-action takes its provider's tier, rank and slot, so it moves wherever the provider
        // goes. Its subRank of 1 puts it behind the provider, whose own subRank is 0.
        if (parentOffset != offsets.end()) {
            const auto parentPlacement = placement(parentOffset->second);
            key.tier = parentPlacement.tier;
            key.rank = parentPlacement.rank;
            key.slot = static_cast<std::int64_t>(parentOffset->second);
            key.subRank = 1;
            // Members missing from the stored order go behind the listed ones, in registration
            // order. With "g.b", "g.a" stored, g.b gets 0, g.a gets 1 and g.c keeps the maximum.
            key.subOrder = std::numeric_limits<std::int64_t>::max();
            if (const auto members = memberOrder.find(parent->second); members != memberOrder.end()) {
                const auto& list = members->second;
                if (const auto at = std::find(list.begin(), list.end(), ids[offset]); at != list.end())
                    key.subOrder = static_cast<std::int64_t>(at - list.begin());
            }
        } else {
            const auto own = placement(offset);
            key.tier = own.tier;
            key.rank = own.rank;
            key.slot = o;
        }
        keys.push_back(std::move(key));
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SortKey& a, const SortKey& b) { return a.ordering() < b.ordering(); });

    ActionList sorted;
    sorted.reserve(keys.size());
    // The actions are moved out, so the keys must not be used after this loop.
    for (auto& key : keys) sorted.push_back(std::move(key.action));
    if (groupDefs_.empty()) {
        publish(std::move(sorted));
        return;
    }

    // User groups: each group row stands where its first member would stand, its members
    // right behind it in catalogue order.
    std::unordered_map<std::string, std::vector<std::size_t>> definitionsListing;
    for (std::size_t index = 0; index < groupDefs_.size(); ++index) {
        for (const auto& member : groupDefs_[index].memberActionIDs) {
            auto& listing = definitionsListing[member];
            // Definitions are read by rising index, so looking at the last entry is enough to skip
            // a member that one definition lists twice.
            if (listing.empty() || listing.back() != index) listing.push_back(index);
        }
    }
    std::vector<std::string> sortedIDs;
    sortedIDs.reserve(sorted.size());
    for (const auto& action : sorted) sortedIDs.push_back(action->id());
    std::unordered_map<std::string, ActionList> memberLists;
    for (const auto& group : groupDefs_) {
        const std::unordered_set<std::string> members(group.memberActionIDs.begin(),
                                                      group.memberActionIDs.end());
        ActionList list;
        // Walking the sorted list gives the members in catalogue order, not in the order of the
        // definition, and leaves out ids that are not registered.
        for (std::size_t index = 0; index < sorted.size(); ++index) {
            if (members.contains(sortedIDs[index])) list.push_back(sorted[index]);
        }
        memberLists[group.id] = std::move(list);
    }

    ActionList catalogue;
    catalogue.reserve(sorted.size() + groupDefs_.size());
    std::unordered_set<std::string> emitted;
    // Marks the group as emitted and appends its row and all its members together. The mark keeps
    // the group from being added again when its other members come up in the loop.
    const auto emit = [&](const ActionGroupDef& group) {
        emitted.insert(group.id);
        catalogue.push_back(std::make_shared<CustomGroupAction>(group, customIconsDirectory_));
        const auto& members = memberLists[group.id];
        catalogue.insert(catalogue.end(), members.begin(), members.end());
    };
    // With A, B, C, D sorted and a group G listing D and B: A is copied, B brings out G, B, D,
    // then C is copied, and D is skipped because G is already out. The catalogue becomes A, G, B,
    // D, C.
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const auto listing = definitionsListing.find(sortedIDs[index]);
        if (listing == definitionsListing.end()) {
            catalogue.push_back(sorted[index]);
            continue;
        }
        for (const auto definition : listing->second) {
            if (emitted.contains(groupDefs_[definition].id)) continue;
            emit(groupDefs_[definition]);
            // One action brings out at most one group; another group that lists it waits for a
            // further member or for the loop below.
            break;
        }
    }
    // A group that no action brought out, such as one without a registered member, still gets its
    // row, at the end and with no members behind it.
    for (const auto& group : groupDefs_) {
        if (!emitted.contains(group.id)) {
            emitted.insert(group.id);
            catalogue.push_back(std::make_shared<CustomGroupAction>(group, customIconsDirectory_));
        }
    }
    publish(std::move(catalogue));
}

std::unordered_map<std::string, std::string> ActionRegistry::customGroupMembership() const {
    std::unordered_map<std::string, std::string> memberToGroup;
    for (const auto& group : groupDefs_) {
        // An action listed by several groups is recorded under the last one that lists it.
        for (const auto& member : group.memberActionIDs) memberToGroup[member] = group.id;
    }
    return memberToGroup;
}

namespace {

/// What a bar list has tested of each row, in blocks made when one of their rows is first read:
/// a showing reads few rows of a long catalogue, and one block for every row would cost a large
/// allocation per showing.
class BarRowStates {
public:
    // Rounds up so that a part-filled last block is counted: 600 rows give (600 + 255) / 256 = 3
    // blocks.
    explicit BarRowStates(std::size_t rows) : blocks_((rows + blockSize - 1) / blockSize) {}
    std::uint8_t& operator[](std::size_t row) {
        // Row 300 lies in block 1 at place 44. Blocks are allocated one by one and blocks_ does
        // not grow, so a returned reference stays valid while other rows are read.
        auto& block = blocks_[row / blockSize];
        if (!block) block = std::make_unique<Block>();  // zeroed: nothing tested
        return (*block)[row % blockSize];
    }

private:
    static constexpr std::size_t blockSize = 256;
    using Block = std::array<std::uint8_t, blockSize>;
    std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace

/// The bar's list over one catalogue: each row tested once, when the list first needs it.
class ActionRegistry::BarList final : public BarActionList {
public:
    // Settings as they were when the list was made. Later changes do not reach the list, so rows
    // tested early and late follow the same rules.
    struct Settings {
        std::set<std::string> disabledIDs, disabledPackages, disabledContextual;
        bool contextualFirst = true;
        bool pasteTargets = true;
    };

    BarList(std::shared_ptr<const Catalogue> catalogue, std::shared_ptr<const ActionContext> context,
            Settings settings)
        : catalogue_(std::move(catalogue)),
          context_(std::move(context)),
          settings_(std::move(settings)),
          state_(catalogue_->rows.size()) {
        // The context is shared and const, so when its prepared text is absent or does not fit, a
        // copy is prepared and takes its place.
        if (!context_->preparedText || !context_->preparedText->fits(context_->selection.text)) {
            auto prepared = std::make_shared<ActionContext>(*context_);
            ActionVisibility::prepare(*prepared);
            context_ = std::move(prepared);
        }
        // Without contextual actions in front the first scan is skipped and leading_ stays 0.
        if (!settings_.contextualFirst) leadingDone_ = true;
    }

    const ActionPtr* at(std::size_t position) override {
        // Resolves just enough rows to reach the position. The pointer returned leads into the
        // catalogue, which this list keeps alive, so it is valid as long as the list is.
        while (order_.size() <= position && resolveNext()) {
        }
        return position < order_.size() ? &catalogue_->actions[order_[position]] : nullptr;
    }
    std::optional<std::size_t> leadingCount() override {
        // The call that ends the leading scan may append an ordinary row as well; leading_ is set
        // before that row is added and so does not count it.
        while (!leadingDone_ && resolveNext()) {
        }
        return leading_;
    }
    bool isListedMember(std::size_t position) override {
        // Asking at first fills order_ up to this position, so the index below exists; past the
        // end the answer is false.
        if (!at(position)) return false;
        for (const auto group : structure().offeredBy[order_[position]]) {
            if (listed(group)) return true;
        }
        return false;
    }
    bool hasListedMember(std::size_t position) override {
        if (!at(position)) return false;
        for (const auto member : structure().members[order_[position]]) {
            if (listed(member)) return true;
        }
        return false;
    }
    ActionChrome::PopupBehavior popupBehavior(std::size_t position) override {
        // The position must be one the list has: the result of at is not looked at before order_
        // is indexed.
        at(position);
        return catalogue_->rows[order_[position]].popupBehavior;
    }
    // Tests only the rows that provide completions, plus the groups that could hide them, and
    // leaves the resolved part of the list untouched.
    ActionPtr firstCompletionProvider() override { return firstInBarOrder(catalogue_->completionRows); }
    ActionList inlineActions() override {
        ActionList list;
        for (const auto row : inBarOrder(catalogue_->inlineRows)) list.push_back(catalogue_->actions[row]);
        return list;
    }
    ActionList inlineActionsBefore(std::size_t count) override {
        ActionList list;
        // Zero has to leave here, since count - 1 would wrap round to the largest size and resolve
        // the whole list.
        if (count == 0) return list;
        at(count - 1);
        for (std::size_t i = 0; i < count && i < order_.size(); ++i) {
            if (catalogue_->rows[order_[i]].isInline) list.push_back(catalogue_->actions[order_[i]]);
        }
        return list;
    }
    const ActionList& all() override {
        // Built once and kept, so later calls return the same list and the reference holds while
        // this object lives.
        if (!all_) {
            while (resolveNext()) {
            }
            all_.emplace();
            all_->reserve(order_.size());
            for (const auto row : order_) all_->push_back(catalogue_->actions[row]);
        }
        return *all_;
    }

private:
    // Each test has one bit for having run and one for its result, which tells a failed row from
    // an untested one. A listed row ends at 1 + 2 + 4 + 8 = 15, one that passes but is hidden at
    // 7, and one that fails its own tests at 5.
    enum : std::uint8_t { passTested = 1, passes = 2, keptTested = 4, kept = 8 };

    const Catalogue::Structure& structure() const { return *catalogue_->structure; }

    /// The row's own tests: not left off the bar, enabled for the selection, not switched off.
    bool rowPasses(std::uint32_t index) {
        auto& state = state_[index];
        if (!(state & passTested)) {
            const auto& row = catalogue_->rows[index];
            // The tests stop at the first failure, so an action excluded from the bar is never
            // asked whether it is enabled.
            const bool ok = !row.excludedFromBar &&
                            canPerform(*catalogue_->actions[index], row.requiresLiveSelection, *context_) &&
                            !isDisabledInSettings(row.id, row.packageID, settings_.disabledIDs,
                                                  settings_.disabledPackages);
            state |= passTested | (ok ? passes : 0);
        }
        return state & passes;
    }
    /// On the bar: it passes and no group that hides it fails.
    bool listed(std::uint32_t index) {
        auto& state = state_[index];
        if (!(state & keptTested)) {
            bool ok = rowPasses(index);
            // This belongs to listed and not to rowPasses because groups are judged by rowPasses
            // below: a group row that lacks its paste target is itself dropped without hiding its
            // members.
            if (ok && !settings_.pasteTargets && catalogue_->rows[index].requiresPasteTarget) ok = false;
            for (const auto group : structure().hidingGroups[index]) {
                if (!ok) break;
                // Groups are tested with rowPasses, not with listed, so there is no recursion that
                // could run in a circle.
                if (!rowPasses(group)) ok = false;
            }
            state_[index] |= keptTested | (ok ? kept : 0);
        }
        return state_[index] & kept;
    }
    // Both scans use this one test with opposite outcomes, so a row is taken by exactly one of
    // them and cannot appear twice.
    bool leads(std::uint32_t index) const {
        return settings_.contextualFirst && structure().contextual[index] &&
               !settings_.disabledContextual.contains(catalogue_->rows[index].id);
    }
    /// Appends the next action of the bar; false once every row has been read.
    bool resolveNext() {
        const auto& contextualRows = structure().contextualRows;
        // The scan positions are members, so each call goes on where the last one stopped. With
        // five listed rows of which 2 and 4 lead, successive calls append 2, 4, 0, 1, 3.
        while (!leadingDone_) {
            if (leadingScan_ == contextualRows.size()) {
                leadingDone_ = true;
                leading_ = order_.size();
                break;
            }
            const auto row = contextualRows[leadingScan_++];
            if (leads(row) && listed(row)) {
                order_.push_back(row);
                return true;
            }
        }
        const auto count = static_cast<std::uint32_t>(catalogue_->rows.size());
        while (restScan_ < count) {
            const auto row = restScan_++;
            // A leading row that was not listed is passed over here as well; it does not come back
            // as an ordinary one.
            if (!leads(row) && listed(row)) {
                order_.push_back(row);
                return true;
            }
        }
        return false;
    }
    /// The listed rows among `rows` (in catalogue order), the leading ones first.
    std::vector<std::uint32_t> inBarOrder(const std::vector<std::uint32_t>& rows) {
        std::vector<std::uint32_t> ordered;
        // Two passes over the given rows give the same order as resolveNext without resolving the
        // rows in between.
        for (const bool leading : {true, false}) {
            for (const auto row : rows) {
                if (leads(row) == leading && listed(row)) ordered.push_back(row);
            }
        }
        return ordered;
    }
    // Same order as inBarOrder, but it stops at the first listed row, so the rows after it are not
    // tested. Null when none is listed.
    ActionPtr firstInBarOrder(const std::vector<std::uint32_t>& rows) {
        for (const bool leading : {true, false}) {
            for (const auto row : rows) {
                if (leads(row) == leading && listed(row)) return catalogue_->actions[row];
            }
        }
        return nullptr;
    }

    // Shared ownership keeps this catalogue alive after the registry has published a newer one.
    std::shared_ptr<const Catalogue> catalogue_;
    std::shared_ptr<const ActionContext> context_;  // shared with the showing, never changed
    Settings settings_;
    BarRowStates state_;                     // per row: what has been tested of it
    std::vector<std::uint32_t> order_;       // the rows resolved so far, in bar order
    std::size_t leadingScan_ = 0;            // into the contextual rows
    std::uint32_t restScan_ = 0;             // into all rows
    bool leadingDone_ = false;
    std::size_t leading_ = 0;
    std::optional<ActionList> all_;
};

std::shared_ptr<BarActionList> ActionRegistry::barActions(const ActionContext& context, bool pasteTargets) const {
    // The context is copied, so the list does not depend on how long the caller keeps its own.
    return barActions(std::make_shared<const ActionContext>(context), pasteTargets);
}

std::shared_ptr<BarActionList> ActionRegistry::barActions(std::shared_ptr<const ActionContext> context,
                                                          bool pasteTargets) const {
    assertRegistryOnMainThread();
    BarList::Settings settings{
        .disabledIDs = settingsStore_.get(Keys::disabledActionIDs()),
        .disabledPackages = settingsStore_.get(Keys::disabledPackages()),
        .disabledContextual = {},
        .contextualFirst = settingsStore_.get(Keys::contextualActionsEnabled()),
        .pasteTargets = pasteTargets,
    };
    // Read only when contextual actions go first, since leads does not consult it otherwise.
    if (settings.contextualFirst) settings.disabledContextual = settingsStore_.get(Keys::disabledContextualActionIDs());
    // structuredCatalogue makes sure the structure exists, which BarList relies on from its first
    // row on.
    return std::make_shared<BarList>(structuredCatalogue(), std::move(context), std::move(settings));
}

ActionList ActionRegistry::availableActions(const ActionContext& context) const {
    // Returned by value: the list is copied before the temporary object that owns it goes away.
    return barActions(context)->all();
}

namespace {

/// The palette's test of catalogue rows: not left out of it, not switched off (nor a member of a
/// group switched off: a group merely not enabled hides nothing here), and enabled.
template <typename Catalogue>
class PaletteTest {
public:
    // Catalogue and context are held by reference, so the test must not outlive either; the two
    // settings are copied.
    PaletteTest(const Catalogue& catalogue, const SettingsStore& settings, const ActionContext& context)
        : catalogue_(catalogue),
          context_(context),
          disabledIDs_(settings.get(SettingKeys::disabledActionIDs())),
          disabledPackages_(settings.get(SettingKeys::disabledPackages())) {
        // The switched-off groups are collected once here, so testing a row needs only lookups by
        // id.
        for (const auto index : catalogue.groupRows) {
            const auto& row = catalogue.rows[index];
            if (isDisabledInSettings(row.id, row.packageID, disabledIDs_, disabledPackages_))
                hiddenGroupIDs_.insert(row.id);
        }
    }
    bool operator()(std::size_t index) const {
        const auto& row = catalogue_.rows[index];
        // The lookups come first and canPerform last, so an action that is left out or switched
        // off is not asked whether it is enabled.
        return !row.excludedFromPalette && !isDisabledInSettings(row.id, row.packageID, disabledIDs_, disabledPackages_) &&
               !belongsToHiddenGroup(row.id, hiddenGroupIDs_, catalogue_.memberToGroup) &&
               canPerform(*catalogue_.actions[index], row.requiresLiveSelection, context_);
    }

private:
    const Catalogue& catalogue_;
    const ActionContext& context_;
    std::set<std::string> disabledIDs_, disabledPackages_;
    std::unordered_set<std::string> hiddenGroupIDs_;
};

}  // namespace

ActionList ActionRegistry::searchCatalog(const ActionContext& unprepared) const {
    assertRegistryOnMainThread();
    // Lives until the function returns, because the test below keeps a reference to the context
    // inside it.
    const PreparedContext prepared(unprepared);
    const auto& catalogue = *catalogue_;
    const PaletteTest test(catalogue, settingsStore_, prepared.get());
    ActionList kept;
    kept.reserve(catalogue.rows.size());
    for (std::size_t index = 0; index < catalogue.rows.size(); ++index) {
        if (test(index)) kept.push_back(catalogue.actions[index]);
    }
    return kept;
}

ActionList ActionRegistry::paletteInlineActions(const ActionContext& unprepared) const {
    assertRegistryOnMainThread();
    const auto& catalogue = *catalogue_;
    // Leaves before the context is prepared, so a catalogue without inline rows costs no copy of
    // the selection and no settings reads.
    if (catalogue.inlineRows.empty()) return {};
    const PreparedContext prepared(unprepared);
    const PaletteTest test(catalogue, settingsStore_, prepared.get());
    ActionList kept;
    for (const auto index : catalogue.inlineRows) {
        if (test(index)) kept.push_back(catalogue.actions[index]);
    }
    return kept;
}

}  // namespace core
