#pragma once

#include <memory>
#include <unordered_map>

#include "Core/Actions/Action.hpp"

namespace app {

/// The contextual classifier's answer for each action of the bar, remembered per live action
/// object: the classifier decides from the action alone, yet a bar lays itself out again on every
/// inline result and every showing, and the classifier builds its descriptions each time. An
/// answer is reused only while the object it was asked for lives. Main thread.
class ContextualActionMemo final {
public:
    bool isContextual(const core::ActionPtr& action);
    /// Forgets every answer but those for `actions` (what the next showings mostly bring back),
    /// once the answers kept are many more than these.
    void keepOnly(const core::ActionList& actions);

private:
    struct Entry {
        // Tells a live object from a later one at the same address; never keeps an action alive.
        std::weak_ptr<const core::Action> owner;
        bool contextual = false;
    };
    std::unordered_map<const core::Action*, Entry> entries_;
};

}  // namespace app
