#include "Core/Actions/ActionRegistry.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Actions/ContextualActionClassifier.hpp"
#include "Core/Actions/CustomGroupAction.hpp"
#include "Core/Actions/GroupAction.hpp"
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

void assertRegistryOnMainThread() {
    if (!MainQueue::isMainThread())
        reportProgrammingError("The action registry was used off the main thread");
}

struct SortKey {
    ActionPtr action;
    std::int64_t tier = 0;
    std::int64_t rank = 0;
    std::int64_t slot = 0;
    std::int64_t subRank = 0;
    std::int64_t subOrder = 0;
    std::int64_t stableOffset = 0;

    auto ordering() const { return std::tie(tier, rank, slot, subRank, subOrder, stableOffset); }
};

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
    return package && disabledPackages.contains(*package);
}

bool canPerform(const Action& action, bool requiresLiveSelection, const ActionContext& context) {
    if (context.selection.isClipboardFallback && requiresLiveSelection) return false;
    return action.isEnabled(context);
}

/// Whether an id names a sub-action of a hidden extension group (the group's id and a point
/// start it) or a member of a hidden user group.
bool belongsToHiddenGroup(const std::string& id, const std::unordered_set<std::string>& hiddenGroupIDs,
                          const std::unordered_map<std::string, std::string>& memberToGroup) {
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
    explicit PreparedContext(const ActionContext& context) : context_(&context) {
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

ActionRegistry::ActionRegistry(SettingsStore& settingsStore, std::filesystem::path customIconsDirectory,
                               ContextualTest isContextual)
    : settingsStore_(settingsStore),
      customIconsDirectory_(std::move(customIconsDirectory)),
      isContextual_(std::move(isContextual)) {}

ActionRegistry& ActionRegistry::shared() {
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

void ActionRegistry::registerAction(ActionPtr action) {
    assertRegistryOnMainThread();
    const auto id = action->id();
    const auto existing = std::find_if(registeredActions_.begin(), registeredActions_.end(),
                                       [&id](const ActionPtr& registered) { return registered->id() == id; });
    if (existing != registeredActions_.end()) {
        *existing = std::move(action);
    } else {
        registeredActions_.push_back(std::move(action));
    }
    sortActions();
}

void ActionRegistry::registerBuiltIns(const ActionList& actions) {
    assertRegistryOnMainThread();
    auto known = registeredActionIDs();
    for (const auto& action : actions) {
        if (known.insert(action->id()).second) registeredActions_.push_back(action);
    }
    sortActions();
}

void ActionRegistry::unregister(const std::string& actionID) {
    assertRegistryOnMainThread();
    std::erase_if(registeredActions_,
                  [&actionID](const ActionPtr& action) { return action->id() == actionID; });
    sortActions();
    pruneActionOrder();
}

void ActionRegistry::replaceRegisteredActions(const Predicate& matching, const ActionList& replacements) {
    assertRegistryOnMainThread();
    std::erase_if(registeredActions_, [&matching](const ActionPtr& action) { return matching(*action); });
    registeredActions_.insert(registeredActions_.end(), replacements.begin(), replacements.end());
    sortActions();
    pruneActionOrder();
}

void ActionRegistry::setGroupDefs(std::vector<ActionGroupDef> groups) {
    assertRegistryOnMainThread();
    groupDefs_ = std::move(groups);
    sortActions();
}

void ActionRegistry::reset() {
    assertRegistryOnMainThread();
    registeredActions_.clear();
    groupDefs_.clear();
    publish({});
}

void ActionRegistry::publish(ActionList catalogue) {
    std::vector<CatalogueRow> rows;
    rows.reserve(catalogue.size());
    for (const auto& action : catalogue) {
        const auto chrome = action->chrome();
        const bool gated = isGated(*action);
        rows.push_back(CatalogueRow{
            .id = action->id(),
            .excludedFromBar = gated || ActionIdentity::isAIPreset(chrome),
            .excludedFromPalette = gated || chrome.launchesAI() ||
                                   chrome.popupBehavior() == ActionChrome::PopupBehavior::provideCompletions,
            .isGroup = isGroupRow(chrome),
            .requiresLiveSelection = chrome.requiresLiveSelection(),
            .packageID = ActionIdentity::extensionPackageID(chrome),
            .contextual = std::nullopt,
        });
    }
    rows_ = std::move(rows);
    memberToGroup_ = customGroupMembership();
    actions_.set(std::move(catalogue));
}

bool ActionRegistry::isContextualRow(const CatalogueRow& row, const Action& action) const {
    if (!isContextual_) return false;
    if (!row.contextual) row.contextual = isContextual_(action);
    return *row.contextual;
}

bool ActionRegistry::moveActions(const std::set<std::size_t>& from, std::size_t to) {
    assertRegistryOnMainThread();
    ActionList rows = actions();
    if (from.empty() || *from.rbegin() >= rows.size() || to > rows.size()) return false;

    ActionList moved;
    moved.reserve(from.size());
    for (const auto position : from) moved.push_back(rows[position]);
    for (auto position = from.rbegin(); position != from.rend(); ++position)
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*position));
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
    sortActions();
    return true;
}

void ActionRegistry::setExtensionGroupMemberOrder(const std::string& groupID,
                                                  const std::vector<std::string>& memberIDs) {
    assertRegistryOnMainThread();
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
    for (const auto& group : groupDefs_) known.insert(group.id);
    std::vector<std::string> kept;
    kept.reserve(order.size());
    std::copy_if(order.begin(), order.end(), std::back_inserter(kept),
                 [&known](const std::string& id) { return known.contains(id); });
    if (kept != order) settingsStore_.set(Keys::actionOrder(), kept);
}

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

std::unordered_set<std::string> ActionRegistry::childIDs() const {
    std::unordered_set<std::string> children;
    const SubActionResolver resolver;
    for (const auto& provider : registeredActions_) {
        if (!dynamic_cast<const SubActionProviding*>(provider.get())) continue;
        for (const auto& sub : resolver.subActions(*provider, registeredActions_)) children.insert(sub->id());
    }
    return children;
}

void ActionRegistry::sortActions() {
    assertRegistryOnMainThread();
    const auto order = settingsStore_.get(Keys::actionOrder());
    IndexMap explicitIndex;
    for (std::size_t position = 0; position < order.size(); ++position)
        explicitIndex.emplace(order[position], static_cast<std::int64_t>(position));

    const auto parents = subActionParents(explicitIndex);

    std::vector<std::string> ids;
    ids.reserve(registeredActions_.size());
    std::unordered_map<std::string, std::size_t> offsets;
    for (std::size_t offset = 0; offset < registeredActions_.size(); ++offset) {
        ids.push_back(registeredActions_[offset]->id());
        offsets.emplace(ids.back(), offset);
    }
    const auto memberOrder = settingsStore_.get(Keys::extensionGroupMemberOrder());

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
        if (parentOffset != offsets.end()) {
            const auto parentPlacement = placement(parentOffset->second);
            key.tier = parentPlacement.tier;
            key.rank = parentPlacement.rank;
            key.slot = static_cast<std::int64_t>(parentOffset->second);
            key.subRank = 1;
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
        for (std::size_t index = 0; index < sorted.size(); ++index) {
            if (members.contains(sortedIDs[index])) list.push_back(sorted[index]);
        }
        memberLists[group.id] = std::move(list);
    }

    ActionList catalogue;
    catalogue.reserve(sorted.size() + groupDefs_.size());
    std::unordered_set<std::string> emitted;
    const auto emit = [&](const ActionGroupDef& group) {
        emitted.insert(group.id);
        catalogue.push_back(std::make_shared<CustomGroupAction>(group, customIconsDirectory_));
        const auto& members = memberLists[group.id];
        catalogue.insert(catalogue.end(), members.begin(), members.end());
    };
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const auto listing = definitionsListing.find(sortedIDs[index]);
        if (listing == definitionsListing.end()) {
            catalogue.push_back(sorted[index]);
            continue;
        }
        for (const auto definition : listing->second) {
            if (emitted.contains(groupDefs_[definition].id)) continue;
            emit(groupDefs_[definition]);
            break;
        }
    }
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
        for (const auto& member : group.memberActionIDs) memberToGroup[member] = group.id;
    }
    return memberToGroup;
}

ActionList ActionRegistry::availableActions(const ActionContext& unprepared) const {
    assertRegistryOnMainThread();
    const PreparedContext prepared(unprepared);
    const auto& context = prepared.get();
    const auto disabledIDs = settingsStore_.get(Keys::disabledActionIDs());
    const auto disabledPackages = settingsStore_.get(Keys::disabledPackages());
    const auto& actions = this->actions();

    // Each row is tested once; the group rows' results decide which groups hide their members.
    std::vector<char> passes(rows_.size(), 0);
    std::unordered_set<std::string> hiddenGroupIDs;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const auto& row = rows_[index];
        passes[index] = !row.excludedFromBar && canPerform(*actions[index], row.requiresLiveSelection, context) &&
                        !isDisabledInSettings(row.id, row.packageID, disabledIDs, disabledPackages);
        if (!passes[index] && row.isGroup) hiddenGroupIDs.insert(row.id);
    }

    std::vector<std::size_t> kept;
    kept.reserve(rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (!passes[index] || belongsToHiddenGroup(rows_[index].id, hiddenGroupIDs, memberToGroup_)) continue;
        kept.push_back(index);
    }
    ActionList list;
    list.reserve(kept.size());
    if (!settingsStore_.get(Keys::contextualActionsEnabled())) {
        for (const auto index : kept) list.push_back(actions[index]);
        return list;
    }

    // Contextual actions lead, each group in its catalogue order.
    const auto disabledContextual = settingsStore_.get(Keys::disabledContextualActionIDs());
    std::vector<char> leads(kept.size(), 0);
    for (std::size_t at = 0; at < kept.size(); ++at) {
        const auto& row = rows_[kept[at]];
        leads[at] = !disabledContextual.contains(row.id) && isContextualRow(row, *actions[kept[at]]);
        if (leads[at]) list.push_back(actions[kept[at]]);
    }
    for (std::size_t at = 0; at < kept.size(); ++at) {
        if (!leads[at]) list.push_back(actions[kept[at]]);
    }
    return list;
}

ActionList ActionRegistry::searchCatalog(const ActionContext& unprepared) const {
    assertRegistryOnMainThread();
    const PreparedContext prepared(unprepared);
    const auto& context = prepared.get();
    const auto disabledIDs = settingsStore_.get(Keys::disabledActionIDs());
    const auto disabledPackages = settingsStore_.get(Keys::disabledPackages());
    const auto& actions = this->actions();

    // Only a group switched off hides its members here; one merely not enabled does not.
    std::unordered_set<std::string> hiddenGroupIDs;
    for (const auto& row : rows_) {
        if (row.isGroup && isDisabledInSettings(row.id, row.packageID, disabledIDs, disabledPackages))
            hiddenGroupIDs.insert(row.id);
    }

    ActionList kept;
    kept.reserve(rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const auto& row = rows_[index];
        if (row.excludedFromPalette || isDisabledInSettings(row.id, row.packageID, disabledIDs, disabledPackages) ||
            belongsToHiddenGroup(row.id, hiddenGroupIDs, memberToGroup_) ||
            !canPerform(*actions[index], row.requiresLiveSelection, context))
            continue;
        kept.push_back(actions[index]);
    }
    return kept;
}

}  // namespace core
