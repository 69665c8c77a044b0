/*
 * Answers two questions about a result by testing which case it holds, and calls itself on the
 * elements of a sequence, so nesting may go to any depth.
 */
#include "Core/Actions/ActionResult.hpp"

#include <algorithm>

namespace core {

bool ActionResult::dismissesPopup() const {
    if (is<result::Text>() || is<result::File>()) return false;
    if (const auto* toast = as<result::Toast>()) return !toast->feedback.keepVisible;
    if (const auto* sequence = as<result::Sequence>()) {
        // std::all_of is true for an empty range, so the emptiness test has to come first; without
        // it an empty sequence would close the popup.
        return !sequence->results.empty() &&
               std::all_of(sequence->results.begin(), sequence->results.end(),
                           [](const ActionResult& element) { return element.dismissesPopup(); });
    }
    // The remaining cases close the popup, Failure and None among them, and so does a case added
    // to the variant without a test above.
    return true;
}

bool ActionResult::containsToast() const {
    if (is<result::Toast>()) return true;
    if (const auto* sequence = as<result::Sequence>()) {
        // An empty sequence gives false, and the search stops at the first element that holds a
        // toast. Toasts that accompany a result in a Resolution are separate and do not count
        // here.
        return std::any_of(sequence->results.begin(), sequence->results.end(),
                           [](const ActionResult& element) { return element.containsToast(); });
    }
    return false;
}

}  // namespace core
