/*
 * Pairs a fixed Shortcut name with the text selected at the time of the call and returns both as a
 * result; nothing is run here, so the result handler does the work.
 */
#include "QuorinAction/Runtimes/SystemActions/ShortcutAction.hpp"

namespace app {

ShortcutAction::ShortcutAction(std::string id, std::string title, core::ActionIcon icon, std::string shortcutName,
                               std::optional<core::ActionChrome> chrome, std::optional<core::ExtensionActionRules> rules)
    : HandOffAction(std::move(id), std::move(title), std::move(icon), std::move(chrome), std::move(rules)),
      shortcutName_(std::move(shortcutName)) {}

core::ActionResult ShortcutAction::perform(const core::ActionContext& context) const {
    return core::result::RunShortcut{shortcutName_, context.selection.text};
}

}  // namespace app
