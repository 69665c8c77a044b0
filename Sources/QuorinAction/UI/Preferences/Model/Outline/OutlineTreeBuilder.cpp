/*
 * Turns the action catalogue and a search query into the root rows of the outline. The constructor
 * reads the actions into entries and fills the lookup indexes; build() then walks the entries in
 * catalogue order, and the first rule that claims an action either makes its row or skips it. The
 * indexes must be complete before that walk, because a group member or sub-action may stand
 * earlier in the catalogue than its group. Helpers return null when the query leaves nothing to
 * show, and build() adds no row for a null.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineTreeBuilder.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineSearch.hpp"

namespace app {

namespace {

using core::ActionPtr;
using Chrome = core::ActionChrome;

/// One walk over the catalogue: what each action is, read once.
struct Entry {
    ActionPtr action;
    std::string id;
    Chrome chrome;
    std::optional<std::string> packageID;
};

// Good for one build() only: shownPackages_ is not cleared, so a second call would leave out the
// package headers already made. The catalogue is held by reference and must outlive the builder.
class Builder {
  public:
    Builder(const OutlineCatalogue& catalogue, std::string_view query)
        : c_(catalogue), search_(query, catalogue.customizations, catalogue.bindings) {
        entries_.reserve(c_.actions.size());
        for (const auto& action : c_.actions) {
            auto chrome = action->chrome();
            // The package ID has to be read before chrome is moved into the entry on the next
            // line.
            auto packageID = core::ActionIdentity::extensionPackageID(chrome);
            entries_.push_back({action, action->id(), std::move(chrome), std::move(packageID)});
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const auto& e = entries_[i];
            // With duplicate ids the first entry wins, so a group's member id resolves to the
            // earliest action that has it.
            byID_.try_emplace(e.id, i);
            if (e.packageID) packageActions_[*e.packageID].push_back(i);
            if (e.chrome.popupBehavior() == Chrome::PopupBehavior::showSubActions) {
                subActionParents_.insert(e.id);
                // Marks the package as having a group action: its other actions then get no root
                // row and no package header.
                if (e.packageID) groupedPackages_.insert(*e.packageID);
            }
        }
        for (const auto& group : c_.groups) {
            // Stores a pointer into the catalogue's group vector, which must not change while the
            // builder is in use. A repeated group id keeps its first definition.
            groupByID_.try_emplace(group.id, &group);
            for (const auto& member : group.memberActionIDs) members_.insert(member);
        }
    }

    OutlineTree build() {
        OutlineTree roots;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const auto& a = entries_[i];
            if (core::ActionIdentity::isAIPreset(a.chrome)) continue;
            // Tested before the membership check, so an action that is a user group keeps its root
            // row even when another group lists it as a member.
            if (const auto group = groupByID_.find(a.id); group != groupByID_.end()) {
                if (auto node = customGroup(*group->second, a)) roots.push_back(std::move(node));
                continue;
            }
            if (members_.contains(a.id)) continue;
            if (a.chrome.popupBehavior() == Chrome::PopupBehavior::showSubActions) {
                if (auto node = extensionGroup(a)) roots.push_back(std::move(node));
                continue;
            }
            // Comes after the group-action branch: the group action's own package is in this set
            // too, and it would otherwise lose its row here.
            if (a.packageID && groupedPackages_.contains(*a.packageID)) continue;
            // A sub-action shows under the action it is named after, never again at the root.
            if (isSubAction(a.id)) continue;
            // The header is pushed first so that it stands above the action's own row. It may
            // appear even when the query filters this action out, because a match on another
            // action of the package is enough.
            if (a.packageID) {
                if (auto header = packageHeader(a)) roots.push_back(std::move(header));
            }
            if (a.chrome.launchesAI()) {
                if (auto node = aiTools(a)) roots.push_back(std::move(node));
            } else if (matches(a)) {
                roots.push_back(make(a.id, OutlineNode::StandaloneAction{a.action}, {}));
            }
        }
        return roots;
    }

  private:
    // Tests each prefix that ends before a dot: for "a.b.c" it tries "a", then "a.b". The full id
    // is not tried, so a parent does not count as its own sub-action, and an id without a dot
    // gives false.
    bool isSubAction(const std::string& id) const {
        for (auto dot = id.find('.'); dot != std::string::npos; dot = id.find('.', dot + 1)) {
            if (subActionParents_.contains(id.substr(0, dot))) return true;
        }
        return false;
    }

    bool matches(const Entry& e) const { return search_.matches(*e.action); }

    OutlineNodePtr make(std::string id, OutlineNode::Kind kind, std::vector<OutlineNodePtr> children) const {
        return OutlineNode::make(std::move(id), std::move(kind), std::move(children), c_.customizations);
    }

    OutlineNodePtr customGroup(const core::ActionGroupDef& group, const Entry& a) const {
        // Without a query this is true, so a group with no members still gets a row. With one, a
        // title match keeps the members without testing them.
        const bool titleMatches = !search_.isFiltering() || search_.matchesText(group.title);
        std::vector<OutlineNodePtr> children;
        for (const auto& memberID : group.memberActionIDs) {
            const auto found = byID_.find(memberID);
            // A member id that no catalogue action has is passed over.
            if (found == byID_.end()) continue;
            const auto& member = entries_[found->second];
            if (titleMatches || matches(member))
                children.push_back(make(member.id, OutlineNode::GroupMember{member.action, group.id}, {}));
        }
        if (!titleMatches && children.empty()) return nullptr;
        return make(group.id, OutlineNode::CustomGroup{group, a.action}, std::move(children));
    }

    OutlineNodePtr extensionGroup(const Entry& a) const {
        const bool groupMatches = matches(a);
        // The trailing dot keeps out ids that merely begin alike: "tool" takes "tool.run" but not
        // "toolbox.run".
        const auto prefix = a.id + '.';
        std::vector<OutlineNodePtr> children;
        for (const auto& s : entries_) {
            if (&s == &a || !core::text::startsWith(s.id, prefix)) continue;
            if (groupMatches || matches(s))
                children.push_back(make(s.id, OutlineNode::ExtensionSubAction{s.action, a.id}, {}));
        }
        if (!groupMatches && children.empty()) return nullptr;
        return make(a.id, OutlineNode::ExtensionGroup{a.action}, std::move(children));
    }

    // Needs a.packageID to be set; the constructor has then indexed the package, so at() finds it.
    // The size counts all of the package's actions, including those inside user groups.
    OutlineNodePtr packageHeader(const Entry& a) {
        const auto& package = *a.packageID;
        const auto& indexes = packageActions_.at(package);
        if (indexes.size() < 2 || shownPackages_.contains(package)) return nullptr;
        if (search_.isFiltering()) {
            bool any = false;
            // One matching action is enough. If none matches, the package is not recorded as
            // shown.
            for (const auto index : indexes) any = any || matches(entries_[index]);
            if (!any) return nullptr;
        }
        shownPackages_.insert(package);
        const auto* badge = std::get_if<Chrome::Badge::ExtensionPkg>(&a.chrome.badge().value);
        std::optional<core::ExtensionGateReason> reason;
        // The gate reason comes from the action that triggers the header, and stays empty when
        // that action is not a gated one.
        if (const auto* gated = dynamic_cast<const core::GatedExtensionAction*>(a.action.get())) reason = gated->reason();
        return make("pkg." + package, OutlineNode::PackageHeader{package, badge ? badge->label : package, reason}, {});
    }

    OutlineNodePtr aiTools(const Entry& a) const {
        core::ActionList presets;
        for (const auto& e : entries_) {
            if (core::ActionIdentity::isAIPreset(e.chrome)) presets.push_back(e.action);
        }
        // The callback is asked only when the catalogue has no preset actions, so the two sources
        // are not mixed.
        if (presets.empty() && c_.presetActions) presets = c_.presetActions();
        // A match on the tools action itself keeps all presets; otherwise each is tested alone,
        // and the row goes when none is left.
        const bool toolsMatch = matches(a);
        std::vector<OutlineNodePtr> children;
        for (const auto& preset : presets) {
            if (toolsMatch || search_.matches(*preset))
                children.push_back(make(preset->id(), OutlineNode::GroupMember{preset, a.id}, {}));
        }
        if (!toolsMatch && children.empty()) return nullptr;
        return make(a.id, OutlineNode::ExtensionGroup{a.action}, std::move(children));
    }

    const OutlineCatalogue& c_;
    OutlineSearch search_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> byID_;
    std::unordered_map<std::string, std::vector<std::size_t>> packageActions_;
    std::unordered_set<std::string> groupedPackages_;
    std::unordered_set<std::string> subActionParents_;
    std::unordered_map<std::string, const core::ActionGroupDef*> groupByID_;
    std::unordered_set<std::string> members_;
    std::unordered_set<std::string> shownPackages_;
};

}  // namespace

OutlineTree buildOutline(const OutlineCatalogue& catalogue, std::string_view query) {
    return Builder(catalogue, query).build();
}

}  // namespace app
