#include "QuorinAction/UI/Popup/Model/PaletteIndexBuilder.hpp"

#include <set>

#include "Core/Actions/ActionIdentity.hpp"

namespace app {

namespace {

using core::Action;
using core::ActionList;

void append(std::string& words, const std::string& word) {
    if (word.empty()) return;
    if (!words.empty()) words += ' ';
    words += word;
}

std::optional<std::string> badgePackageName(const core::ActionChrome& chrome) {
    if (const auto* pkg = std::get_if<core::ActionChrome::Badge::ExtensionPkg>(&chrome.badge().value)) {
        return pkg->label;
    }
    return std::nullopt;
}

/// One group of the catalogue, with the words it lends its members and the test for membership.
/// Members of a providing group are asked for once per build, not once per action.
struct GroupWords {
    const Action* group = nullptr;
    std::string id;
    std::string words;
    std::optional<std::set<std::string, std::less<>>> memberIDs;  // none: membership by id prefix

    bool holds(const Action& action, const std::string& actionID) const {
        if (&action == group) return false;
        if (memberIDs) return memberIDs->contains(actionID);
        return actionID.size() > id.size() && actionID.starts_with(id) && actionID[id.size()] == '.';
    }
};

std::string ownWords(const Action& action) {
    std::string words;
    const auto title = action.title();
    append(words, title);
    if (const auto package = core::ActionIdentity::extensionPackageID(action)) append(words, *package);
    if (const auto name = badgePackageName(action.chrome())) append(words, *name);
    for (const auto& keyword : action.keywords()) append(words, keyword);
    for (const auto& keyword : core::ActionSearchKeywords::keywords(action.id(), title)) append(words, keyword);
    return words;
}

std::vector<GroupWords> groupsOf(const ActionList& catalog) {
    std::vector<GroupWords> groups;
    for (const auto& candidate : catalog) {
        if (!candidate || !PaletteIndexBuilder::isGroup(*candidate)) continue;
        GroupWords entry;
        entry.group = candidate.get();
        entry.id = candidate->id();
        const auto title = candidate->title();
        append(entry.words, title);
        for (const auto& keyword : candidate->keywords()) append(entry.words, keyword);
        for (const auto& keyword : core::ActionSearchKeywords::keywords(entry.id, title)) append(entry.words, keyword);
        if (const auto name = badgePackageName(candidate->chrome())) append(entry.words, *name);
        if (const auto* provider = dynamic_cast<const core::SubActionProviding*>(candidate.get())) {
            entry.memberIDs.emplace();
            for (const auto& member : provider->subActions(catalog)) {
                if (member) entry.memberIDs->insert(member->id());
            }
        }
        groups.push_back(std::move(entry));
    }
    return groups;
}

std::string keywordsWith(const Action& action, const std::vector<GroupWords>& groups) {
    auto words = ownWords(action);
    const auto id = action.id();
    for (const auto& group : groups) {
        if (group.holds(action, id)) append(words, group.words);
    }
    return words;
}

}  // namespace

bool PaletteIndexBuilder::isGroup(const core::Action& action) {
    return action.chrome().popupBehavior() == core::ActionChrome::PopupBehavior::showSubActions;
}

std::string PaletteIndexBuilder::searchKeywords(const core::Action& action, const core::ActionList& catalog) {
    return keywordsWith(action, groupsOf(catalog));
}

PaletteIndexBuilder::Index PaletteIndexBuilder::buildIndex(const core::ActionList& catalog,
                                                          const std::optional<SearchScope>& scope,
                                                          const UsageRecency& usageRecency,
                                                          const core::ActionPresenting& presenter,
                                                          const Aliases& aliases) {
    const auto groups = groupsOf(catalog);
    ActionList candidates;
    if (scope) {
        candidates = scope->children;
    } else {
        std::set<std::string, std::less<>> groupIDs;
        for (const auto& group : groups) groupIDs.insert(group.id);
        candidates.reserve(catalog.size());
        for (const auto& action : catalog) {
            if (action && !groupIDs.contains(action->id())) candidates.push_back(action);
        }
    }
    Index index;
    index.reserve(candidates.size());
    for (const auto& action : candidates) {
        if (!action) continue;
        auto id = action->id();
        const auto recency = usageRecency.find(id);
        const auto alias = aliases.find(id);
        index.emplace_back(id, action->displayTitle(presenter), keywordsWith(*action, groups), action,
                           recency == usageRecency.end() ? 0 : recency->second,
                           alias == aliases.end() ? std::string() : alias->second);
    }
    return index;
}

}  // namespace app
