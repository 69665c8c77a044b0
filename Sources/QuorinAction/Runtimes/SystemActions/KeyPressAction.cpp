/*
 * Carries a fixed key combination and returns it as the result each time; the selected text plays
 * no part beyond the inherited enabling checks in HandOffAction.
 */
#include "QuorinAction/Runtimes/SystemActions/KeyPressAction.hpp"

namespace app {

KeyPressAction::KeyPressAction(std::string id, std::string title, core::ActionIcon icon, core::KeyPressSpec spec,
                               std::optional<core::ActionChrome> chrome, std::optional<core::ExtensionActionRules> rules)
    : HandOffAction(std::move(id), std::move(title), std::move(icon), std::move(chrome), std::move(rules)),
      spec_(std::move(spec)) {}

core::ActionResult KeyPressAction::perform(const core::ActionContext&) const { return core::result::KeyPress{spec_}; }

}  // namespace app
