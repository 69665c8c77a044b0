#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"

namespace app {

/// Everything that leaves the palette goes through these; the controller supplies them. Absent
/// optional ones are skipped. Called on the main thread.
struct PopupSearchCallbacks {
    using ClickIntent = core::ActionResultDelivery::ClickIntent;

    std::function<void(const core::ActionResult&)> onResult;
    std::function<void()> onExit;
    std::function<void()> onExitScope;
    std::function<void(const std::string& actionID)> onRunAI;
    std::function<void(const std::string& instruction, bool replace, bool includeContext)> onRunAIPrompt;
    std::function<void(const std::string& instruction, bool replace)> onSaveAIPrompt;
    std::function<void(const std::string& actionID)> onActionPerformed;
    std::function<void(const core::ActionPtr&, ClickIntent)> onWillPerformAction;
    std::function<void(const core::ActionPtr&, ClickIntent)> onRunLoadingAction;
    std::function<ClickIntent()> onClickIntent;
    /// Performs an ordinary action off the main thread and hands its result (an error as an
    /// error toast) to the controller, even when the palette has gone meanwhile.
    std::function<void(const core::ActionPtr&, const core::ActionContext&, ClickIntent)> performAction;
    /// When an inline evaluation of the action is running: answers true and later calls the
    /// handler on the main thread with its text (none when it failed). False when none runs.
    std::function<bool(const std::string& actionID, std::function<void(const std::optional<std::string>&)>)>
        awaitRunningInline;
};

}  // namespace app
