#pragma once

#include "QuorinAction/Runtimes/SystemActions/HandOffAction.hpp"

namespace app {

/// Has the result handler run a Shortcut of the user's with the selected text as input.
class ShortcutAction final : public HandOffAction {
public:
    ShortcutAction(std::string id, std::string title, core::ActionIcon icon, std::string shortcutName,
                   std::optional<core::ActionChrome> chrome = std::nullopt,
                   std::optional<core::ExtensionActionRules> rules = std::nullopt);

    const std::string& shortcutName() const { return shortcutName_; }
    /// The Shortcut run with the text as input, even an empty one; never fails.
    core::ActionResult perform(const core::ActionContext& context) const override;

private:
    std::string shortcutName_;
};

}  // namespace app
