#pragma once

#include <functional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"

namespace app {

/// What the sub-bar's buttons hand to the popup controller when a sub-action runs.
struct SubBarCallbacks {
    using ClickIntent = core::ActionResultDelivery::ClickIntent;

    std::function<void(const core::ActionResult&)> onResult;  // performed in place
    std::function<void(const std::string& actionID)> onRunAI;
    std::function<void(const core::ActionPtr&, ClickIntent)> onRunLoadingAction;
    std::function<void(const core::ActionPtr&, ClickIntent)> onWillPerformAction;
    std::function<void(const std::string& actionID)> onActionPerformed;
    std::function<ClickIntent()> onClickIntent;
    /// Performs a member through the popup's runner and delivers its result.
    std::function<void(const core::ActionPtr&, ClickIntent)> onRunAction;
};

}  // namespace app
