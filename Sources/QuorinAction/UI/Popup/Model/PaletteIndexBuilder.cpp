/*
 * Builds the palette's search index from a catalogue of actions. Drafting asks the actions for
 * their ids, titles and words and works out which groups lend words to which action; finishing
 * joins those strings into one search text per entry without touching an action. buildIndex runs
 * both and then attaches the actions by position, so drafts, candidates and entries must keep the
 * same order and count. searchKeywords gives one action's text through the same helpers.
 */
#include "QuorinAction/UI/Popup/Model/PaletteIndexBuilder.hpp"

#include <set>

#include "Core/Actions/ActionIdentity.hpp"

namespace app {

namespace {

using core::Action;
using core::ActionList;

// Skips empty words, so the joined text never gains a doubled or leading space from them.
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
    // Not owned: the entry is valid only while the catalogue it was built from keeps the action
    // alive.
    const Action* group = nullptr;
    std::string id;
    std::string words;
    std::optional<std::set<std::string, std::less<>>> memberIDs;  // none: membership by id prefix

    // A group never lends words to itself. With a member set, only that set decides, even when it
    // is empty. Otherwise the id must continue the group's id after a dot: group "text" holds
    // "text.upper" but neither "text" nor "textual". The size test comes first so that the index
    // of the dot is in range.
    bool holds(const Action& action, const std::string& actionID) const {
        if (&action == group) return false;
        if (memberIDs) return memberIDs->contains(actionID);
        return actionID.size() > id.size() && actionID.starts_with(id) && actionID[id.size()] == '.';
    }
};

/// The action's words before the built-in search words: its title, package, badge and keywords.
std::string leadWordsOf(const Action& action, const std::string& title) {
    std::string words;
    append(words, title);
    if (const auto package = core::ActionIdentity::extensionPackageID(action)) append(words, *package);
    if (const auto name = badgePackageName(action.chrome())) append(words, *name);
    for (const auto& keyword : action.keywords()) append(words, keyword);
    return words;
}

/// The words of the action in their order: its lead words, the built-in search words, the
/// groups' words.
std::string joinedWords(std::string words, std::string_view id, std::string_view ownTitle,
                        const std::string& groupWords) {
    // Appended at this stage rather than in leadWordsOf, because the built-in words need just the
    // id and title and so can be looked up from a draft.
    for (const auto& keyword : core::ActionSearchKeywords::keywords(id, ownTitle)) append(words, keyword);
    append(words, groupWords);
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
            // Set even if the provider returns no members, so that a providing group never falls
            // back to the id prefix test.
            entry.memberIDs.emplace();
            for (const auto& member : provider->subActions(catalog)) {
                if (member) entry.memberIDs->insert(member->id());
            }
        }
        groups.push_back(std::move(entry));
    }
    return groups;
}

// An action held by several groups gets the words of each, in catalogue order.
std::string groupWordsOf(const Action& action, const std::string& id, const std::vector<GroupWords>& groups) {
    std::string words;
    for (const auto& group : groups) {
        if (group.holds(action, id)) append(words, group.words);
    }
    return words;
}

std::string keywordsWith(const Action& action, const std::vector<GroupWords>& groups) {
    const auto id = action.id();
    const auto title = action.title();
    return joinedWords(leadWordsOf(action, title), id, title, groupWordsOf(action, id, groups));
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
    ActionList candidates;
    auto index = finishIndex(draftIndex(catalog, scope, usageRecency, presenter, aliases, candidates));
    // Fills the null actions left by finishIndex; entry i belongs to candidate i because both
    // steps keep the order.
    for (std::size_t i = 0; i < index.size(); ++i) index[i].action = std::move(candidates[i]);
    return index;
}

std::vector<PaletteIndexBuilder::EntryDraft> PaletteIndexBuilder::draftIndex(
    const core::ActionList& catalog, const std::optional<SearchScope>& scope, const UsageRecency& usageRecency,
    const core::ActionPresenting& presenter, const Aliases& aliases, core::ActionList& candidates) {
    // Taken from the whole catalogue even under a scope, so a scope's children still get the words
    // of their groups.
    const auto groups = groupsOf(catalog);
    ActionList listed;
    if (scope) {
        listed = scope->children;
    } else {
        // Without a scope the groups themselves are not listed. They are matched by id, so another
        // action sharing a group's id is left out too.
        std::set<std::string, std::less<>> groupIDs;
        for (const auto& group : groups) groupIDs.insert(group.id);
        listed.reserve(catalog.size());
        for (const auto& action : catalog) {
            if (action && !groupIDs.contains(action->id())) listed.push_back(action);
        }
    }
    std::vector<EntryDraft> drafts;
    drafts.reserve(listed.size());
    candidates.clear();
    candidates.reserve(listed.size());
    // The list is a local copy, so moving its pointers out below leaves the catalogue and the
    // scope intact.
    for (auto& action : listed) {
        if (!action) continue;
        EntryDraft draft;
        draft.id = action->id();
        draft.ownTitle = action->title();
        draft.title = action->displayTitle(presenter);
        draft.leadWords = leadWordsOf(*action, draft.ownTitle);
        draft.groupWords = groupWordsOf(*action, draft.id, groups);
        if (const auto recency = usageRecency.find(draft.id); recency != usageRecency.end())
            draft.usageRecency = recency->second;
        if (const auto alias = aliases.find(draft.id); alias != aliases.end()) draft.alias = alias->second;
        // Draft and candidate are pushed together, after the null check, which keeps their
        // positions equal.
        drafts.push_back(std::move(draft));
        candidates.push_back(std::move(action));
    }
    return drafts;
}

PaletteIndexBuilder::Index PaletteIndexBuilder::finishIndex(std::vector<EntryDraft> drafts) {
    Index index;
    index.reserve(drafts.size());
    for (auto& draft : drafts) {
        // Joined before the id is moved into the entry below, since the built-in words are looked
        // up by it.
        auto words = joinedWords(std::move(draft.leadWords), draft.id, draft.ownTitle, draft.groupWords);
        index.emplace_back(std::move(draft.id), std::move(draft.title), std::move(words), nullptr,
                           draft.usageRecency, std::move(draft.alias));
    }
    return index;
}

}  // namespace app
