#include "QuorinAction/UI/Popup/Model/ContextualActionMemo.hpp"

namespace app {

bool ContextualActionMemo::isContextual(const core::ActionPtr& action) {
    if (!action) return false;
    auto& entry = entries_[action.get()];
    // While the weak reference is live the object it names still holds this address.
    if (entry.owner.expired()) {
        entry.owner = action;
        entry.contextual = action->isContextual();
    }
    return entry.contextual;
}

void ContextualActionMemo::keepOnly(const core::ActionList& actions) {
    // Pruned only once stale answers outnumber the bar's: most showings bring the same actions.
    if (entries_.size() <= 2 * actions.size() + 64) return;
    std::unordered_map<const core::Action*, Entry> kept;
    kept.reserve(actions.size());
    for (const auto& action : actions) {
        if (!action) continue;
        if (const auto found = entries_.find(action.get()); found != entries_.end() && !found->second.owner.expired()) {
            kept.emplace(action.get(), std::move(found->second));
        }
    }
    entries_ = std::move(kept);
}

}  // namespace app
