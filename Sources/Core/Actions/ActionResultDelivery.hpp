#pragma once

#include <optional>

#include "Core/Actions/ActionDelivery.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ExtensionOutputKind.hpp"
#include "Core/Actions/ExtensionResultDelivery.hpp"
#include "Core/Actions/ResultDeliveryPreference.hpp"
#include "Core/Actions/StatusFeedback.hpp"

/// Decides what really happens with an action's raw result: for the click, whether pasting is
/// possible, the action's delivery, the user's preference and the chrome's recommendation and
/// output kind. Pure functions; callable from any thread.
namespace core::ActionResultDelivery {

/// A secondary click is a right click or a click with Shift held.
enum class ClickIntent { primary, secondary };

struct Resolution {
    ActionResult result;
    std::optional<StatusFeedback> toast;  // shown after carrying the result out
};

/// Selects the result (`select`), turns a paste into a copy when pasting is not possible
/// (top level only, not inside a sequence), then picks the toast: the delivery's toast for the
/// click when it has one, else "Copied", "Copied File" or "File Saved" by the final result.
Resolution resolve(const ActionResult& raw, ClickIntent clickIntent, bool canPaste,
                   const std::optional<ActionDelivery>& delivery,
                   std::optional<ResultDeliveryPreference> preference,
                   std::optional<ExtensionResultDelivery> recommendedResult,
                   std::optional<ExtensionOutputKind> outputKind);

/// The selection step alone, for callers that check pasting themselves. A secondary click takes
/// the delivery's secondary result when there is one. Otherwise text and file results follow
/// the effective delivery (the preference, else the recommendation, else the output kind, else
/// paste-or-copy for text and preview for anything else), the secondary click doing the
/// opposite of the primary one; any other result is kept, except that a secondary click turns
/// a paste into a copy.
ActionResult select(const ActionResult& raw, ClickIntent clickIntent,
                    const std::optional<ActionDelivery>& delivery,
                    std::optional<ResultDeliveryPreference> preference,
                    std::optional<ExtensionResultDelivery> recommendedResult,
                    std::optional<ExtensionOutputKind> outputKind);

/// The default toasts, built once.
const StatusFeedback& copiedToast();
const StatusFeedback& copiedFileToast();
const StatusFeedback& savedFileToast();

}  // namespace core::ActionResultDelivery
