#pragma once

#include <optional>
#include <string>

#include "Core/Actions/ActionDelivery.hpp"
#include "Core/Actions/ActionIcon.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/Actions/ExtensionOutputKind.hpp"
#include "Core/Actions/ExtensionResultDelivery.hpp"
#include "Core/Actions/ResultDeliveryPreference.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "Core/Selection/SelectionContext.hpp"

namespace app {

/// What one action run needs to deliver its result, taken when the run starts: each run keeps
/// its own from start to delivery, so a popup shown or hidden meanwhile changes nothing of it.
struct PopupDeliveryContext {
    core::AppPolicyContext policy;  // the default policy without a selection
    core::ActionResultDelivery::ClickIntent clickIntent = core::ActionResultDelivery::ClickIntent::primary;
    std::optional<core::ActionDelivery> delivery;
    /// The application that owned the selection: the paste target.
    std::optional<core::RunningApplication> application;
    std::optional<core::ResultDeliveryPreference> userOverride;
    std::optional<core::ExtensionResultDelivery> recommendedResult;
    std::optional<core::ExtensionOutputKind> outputKind;
    std::optional<std::string> actionTitle;
    std::optional<core::ActionIcon> actionIcon;
    std::optional<core::SelectionContext> selection;
};

}  // namespace app
