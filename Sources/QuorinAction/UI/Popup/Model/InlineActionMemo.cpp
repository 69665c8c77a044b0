#include "QuorinAction/UI/Popup/Model/InlineActionMemo.hpp"

namespace app {

void InlineActionMemo::visitInline(const core::ActionList& list,
                                   const std::function<void(const core::ActionPtr&)>& visit) {
    // A shorter list drops the tail, so no answer outlives its place for long.
    entries_.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& action = list[i];
        if (!action) continue;
        auto& entry = entries_[i];
        // While the weak reference is live the object it names still holds this address, so an
        // equal pointer is the same action.
        if (entry.action != action.get() || entry.owner.expired()) {
            entry.action = action.get();
            entry.owner = action;
            entry.isInline = action->chrome().isInlineResult();
        }
        if (entry.isInline) visit(action);
    }
}

}  // namespace app
