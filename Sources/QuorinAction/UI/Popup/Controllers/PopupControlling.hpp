#pragma once

#include <future>
#include <optional>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Gleaner/AppIdentity.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMode.hpp"

namespace app {

/// What the hotkeys drive of the popup window controller. Main thread.
class PopupControlling {
public:
    using PasteProbe = std::shared_future<std::optional<bool>>;

    virtual ~PopupControlling() = default;
    /// The panel is on screen, or the controller still holds a selection.
    virtual bool isVisible() const = 0;
    virtual PopupMode mode() const = 0;
    /// Hides the popup when its panel is on screen; nothing otherwise.
    virtual void toggleMode() = 0;
    virtual void enterSearch() = 0;
    virtual void show(const core::SelectionContext& context, std::optional<bool> pasteAvailable,
                      PopupMode initialMode) = 0;
    /// Runs the palette's row (1 to 9) when the palette shows and has it; answers whether it ran.
    virtual bool runPaletteRow(int row) = 0;
    virtual std::optional<core::ActionContext> currentActionContext() const = 0;
    virtual void runBoundAction(const core::ActionPtr& action, const core::ActionContext& context,
                                std::optional<bool> pasteAvailable) = 0;
    virtual std::optional<PasteProbe> preparePasteProbe(const gleaner::RunningApplication& app,
                                                        const core::AppPolicyContext& policy) = 0;
    /// The palette's catalogue for a context; empty by default.
    virtual core::ActionList searchCatalog(const core::ActionContext& context) {
        (void)context;
        return {};
    }
    /// A toast at a screen point (logical pixels); nothing by default.
    virtual void showToast(const core::StatusFeedback& feedback, std::optional<core::Point> at) {
        (void)feedback, (void)at;
    }
};

}  // namespace app
