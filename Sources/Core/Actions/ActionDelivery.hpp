#pragma once

#include <optional>

#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/StatusFeedback.hpp"

namespace core {

/// What an action adds to the delivery of its results.
struct ActionDelivery {
    std::optional<ActionResult> secondary = std::nullopt;  // replaces the raw result on a secondary click
    std::optional<StatusFeedback> primaryToast = std::nullopt;    // shown after a primary click
    std::optional<StatusFeedback> secondaryToast = std::nullopt;  // shown after a secondary click

    /// All three absent.
    static ActionDelivery none() { return {}; }

    /// Toasts compare by value. Secondary results compare by case and payload only for the
    /// cases with plain payloads; a failure, a sequence, rich content, a file or an in-app URL
    /// never compares equal, so a delivery holding one is unequal even to itself.
    bool operator==(const ActionDelivery& other) const;
};

}  // namespace core
