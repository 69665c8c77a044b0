#pragma once

#include <optional>

#include "Core/Selection/SelectionContext.hpp"

namespace core {

/// Merges an application's policy with a paste probe.
namespace PasteAvailability {

/// Whether a probe is worth running: only when the policy allows pasting.
inline bool needsProbe(const AppPolicyContext& policy) { return !policy.denyPaste; }

/// No when the policy denies pasting, else the probe result unchanged (absent stays absent).
inline std::optional<bool> effective(const AppPolicyContext& policy, std::optional<bool> probe) {
    if (policy.denyPaste) return false;
    return probe;
}

}  // namespace PasteAvailability
}  // namespace core
