#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "Core/Actions/Action.hpp"

namespace app {

/// Which actions of a list show an inline result (their chrome's flag), remembered from one
/// call to the next: the bar's and the palette's lists of successive showings come back with
/// the same action objects in the same order, and many actions build their chrome afresh on
/// each call. An answer is reused only for the same live object at the same place in the list;
/// anything else asks the chrome again. Main thread.
class InlineActionMemo final {
public:
    /// Calls `visit` with each action of `list` that shows an inline result, in the list's order.
    void visitInline(const core::ActionList& list, const std::function<void(const core::ActionPtr&)>& visit);

private:
    struct Entry {
        const core::Action* action = nullptr;
        // Tells a live object from a later one at the same address; never keeps an action alive.
        std::weak_ptr<const core::Action> owner;
        bool isInline = false;
    };
    std::vector<Entry> entries_;
};

}  // namespace app
