#pragma once

#include "Core/Actions/KeyPressSpec.hpp"
#include "QuorinAction/Runtimes/SystemActions/HandOffAction.hpp"

namespace app {

/// Has the result handler post a key combination to the frontmost application.
class KeyPressAction final : public HandOffAction {
public:
    KeyPressAction(std::string id, std::string title, core::ActionIcon icon, core::KeyPressSpec spec,
                   std::optional<core::ActionChrome> chrome = std::nullopt,
                   std::optional<core::ExtensionActionRules> rules = std::nullopt);

    const core::KeyPressSpec& spec() const { return spec_; }
    /// The key press; never fails.
    core::ActionResult perform(const core::ActionContext& context) const override;

private:
    core::KeyPressSpec spec_;
};

}  // namespace app
