/*
 * Answers what the Actions page asks outside its tree: whether a search found nothing, which
 * selected rows can start a group, what the contextual popover lists and how tall it is, and what
 * the alias field shows. The list and set helpers hold no state and return new values built from
 * what the caller passes in. The alias draft is the exception: an edit records the raw text first
 * and then hands it to the binding store, so the field may show text the store refused.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"

#include <algorithm>
#include <unordered_set>

#include "Core/System/Overloaded.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineSearch.hpp"

namespace app {

bool CustomizePage::hasNoMatches(std::string_view query, const core::ActionList& actions,
                                 const std::vector<core::ActionGroupDef>& groups,
                                 const core::ActionCustomizationManager& customizations,
                                 const core::ActionBindingStore& bindings) {
    const OutlineSearch search(query, customizations, bindings);
    // Without a filter the answer is false even for an empty catalogue, so the placeholder stands
    // only for a failed search.
    if (!search.isFiltering()) return false;
    for (const auto& action : actions) {
        if (search.matches(*action)) return false;
    }
    return std::none_of(groups.begin(), groups.end(),
                        [&](const core::ActionGroupDef& group) { return search.matchesText(group.title); });
}

std::vector<std::string> CustomizePage::groupCandidates(const std::set<std::string>& selectedRowIDs,
                                                        const core::ActionList& actions,
                                                        const std::vector<core::ActionGroupDef>& groups,
                                                        const std::function<bool(const std::string&)>& isEligibleForGrouping) {
    std::unordered_set<std::string> members;
    for (const auto& group : groups) members.insert(group.memberActionIDs.begin(), group.memberActionIDs.end());
    std::vector<std::string> result;
    for (const auto& action : actions) {
        auto id = action->id();
        // Walking the catalogue leaves out selected ids that name no action, and the search in
        // `result` keeps an id the catalogue lists twice from joining the group twice.
        if (selectedRowIDs.contains(id) && !members.contains(id) && isEligibleForGrouping(id) &&
            std::find(result.begin(), result.end(), id) == result.end()) {
            result.push_back(std::move(id));
        }
    }
    return result;
}

core::ActionList ContextualActionsList::eligible(const core::ActionList& actions) {
    core::ActionList result;
    std::copy_if(actions.begin(), actions.end(), std::back_inserter(result),
                 [](const core::ActionPtr& action) { return action->isContextual(); });
    return result;
}

double ContextualActionsList::listHeight(std::size_t count) {
    // No action and one action both give 32, three give 96, seven give 224; eight would need 256
    // and are held at 240.
    return std::min(maximumHeight, std::max(rowHeight, rowHeight * static_cast<double>(count)));
}

std::set<std::string> ContextualActionsList::switched(std::set<std::string> disabled, const std::string& actionID,
                                                      bool prioritized) {
    // The set holds the ids switched off, so prioritising erases. Repeating either change leaves
    // the set as it is.
    if (prioritized) {
        disabled.erase(actionID);
    } else {
        disabled.insert(actionID);
    }
    return disabled;
}

std::string AliasDraft::text() const {
    // Tests whether a draft exists, not whether it has text: a field the user has emptied stays
    // empty instead of showing the stored alias again.
    if (draft_) return *draft_;
    return bindings_.alias(actionID_).value_or("");
}

std::optional<std::string> AliasDraft::edit(const std::string& typed) {
    draft_ = typed;
    const auto answer = bindings_.setAlias(typed, actionID_);
    // Each kind of answer has its own handler and there is no catch-all, so a new kind added to
    // the result stops this from compiling until it is handled.
    return std::visit(core::Overloaded{
                          [](const core::AliasSetResult::Collision&) -> std::optional<std::string> {
                              return std::string(collisionMessage);
                          },
                          [](const core::AliasSetResult::Accepted&) -> std::optional<std::string> { return std::nullopt; },
                          [](const core::AliasSetResult::Cleared&) -> std::optional<std::string> { return std::nullopt; },
                          [](const core::AliasSetResult::Invalid&) -> std::optional<std::string> {
                              return std::string(invalidMessage);
                          },
                      },
                      answer.value);
}

}  // namespace app
