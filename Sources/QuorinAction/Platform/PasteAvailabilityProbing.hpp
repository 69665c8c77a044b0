#pragma once

#include <optional>

#include "Core/Selection/SelectionContext.hpp"
#include "Gleaner/AppIdentity.hpp"

namespace app {

/// Whether pasting into the application that owns a selection looks possible: true, false, or
/// nothing when it cannot be told. Blocks briefly; the popup runs it off the main thread.
class PasteAvailabilityProbing {
public:
    virtual ~PasteAvailabilityProbing() = default;
    virtual std::optional<bool> canPaste(const std::optional<gleaner::RunningApplication>& app,
                                         const core::AppPolicyContext& policy) = 0;
};

}  // namespace app
