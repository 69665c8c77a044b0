/*
 * Answers the bar's questions about a list of actions that is already complete, so nothing is
 * tested against the selection here. Most answers are worked out from the stored actions on each
 * call, while the set of sub-action ids is kept after its first use.
 */
#include "Core/Actions/BarActionList.hpp"

#include <unordered_set>

#include "Core/Actions/SubActionResolver.hpp"

namespace core {
namespace {

/// A list given whole: the members are worked out once, on the first question about them.
class ResolvedBarList final : public BarActionList {
public:
    explicit ResolvedBarList(ActionList actions) : actions_(std::move(actions)) {}

    // The pointer leads into the list's own storage, so it is valid only while the list lives.
    const ActionPtr* at(std::size_t position) override {
        return position < actions_.size() ? &actions_[position] : nullptr;
    }
    std::optional<std::size_t> leadingCount() override { return std::nullopt; }
    bool isListedMember(std::size_t position) override {
        return position < actions_.size() && memberIDs().contains(actions_[position]->id());
    }
    bool hasListedMember(std::size_t position) override {
        // Asks the resolver about this one action on each call, without building the id set.
        return position < actions_.size() && !SubActionResolver().subActions(*actions_[position], actions_).empty();
    }
    ActionPtr firstCompletionProvider() override {
        for (const auto& action : actions_) {
            if (dynamic_cast<const WordCompletionProviding*>(action.get())) return action;
        }
        return nullptr;
    }
    ActionList inlineActions() override {
        ActionList list;
        for (const auto& action : actions_) {
            if (action->chrome().isInlineResult()) list.push_back(action);
        }
        return list;
    }
    ActionList inlineActionsBefore(std::size_t count) override {
        ActionList list;
        // Bounded by both limits: a count of 5 on a list of 3 reads 3 actions.
        for (std::size_t i = 0; i < count && i < actions_.size(); ++i) {
            if (actions_[i]->chrome().isInlineResult()) list.push_back(actions_[i]);
        }
        return list;
    }
    const ActionList& all() override { return actions_; }

private:
    // The optional tells "not worked out yet" from "worked out and empty", so a list without
    // sub-actions is not resolved again. The set cannot go stale because `actions_` is not changed
    // after construction.
    const std::unordered_set<std::string>& memberIDs() {
        if (!memberIDs_) {
            memberIDs_.emplace();
            const SubActionResolver resolver;
            for (const auto& action : actions_) {
                for (const auto& member : resolver.subActions(*action, actions_)) memberIDs_->insert(member->id());
            }
        }
        return *memberIDs_;
    }

    ActionList actions_;
    std::optional<std::unordered_set<std::string>> memberIDs_;
};

}  // namespace

std::shared_ptr<BarActionList> BarActionList::of(ActionList actions) {
    return std::make_shared<ResolvedBarList>(std::move(actions));
}

}  // namespace core
