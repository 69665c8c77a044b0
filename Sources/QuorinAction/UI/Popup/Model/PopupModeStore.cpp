/*
 * Takes a copy of the whole result map, changes one entry and sets it back in one step.
 */
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"

namespace app {

bool PopupModeStore::setInlineResult(const std::string& actionID, const std::string& text) {
    if (text.empty()) return false;
    auto results = inlineResults.get();
    results[actionID] = text;
    inlineResults.set(std::move(results));
    return true;
}

}  // namespace app
