/*
 * Holds an action's identity, look and optional rules, and answers from the context whether it is
 * enabled and what it matched; the rules decide both when present.
 */
#include "QuorinAction/Runtimes/SystemActions/HandOffAction.hpp"

#include "Core/System/Text.hpp"

namespace app {

// The default chrome reads `id_`, as `id` has been moved from; `id_` must therefore stay declared
// before `chrome_`.
HandOffAction::HandOffAction(std::string id, std::string title, core::ActionIcon icon,
                             std::optional<core::ActionChrome> chrome, std::optional<core::ExtensionActionRules> rules)
    : id_(std::move(id)), title_(std::move(title)), icon_(std::move(icon)),
      chrome_(chrome ? std::move(*chrome) : defaultChrome(id_)), rules_(std::move(rules)) {}

core::ActionChrome HandOffAction::defaultChrome(const std::string& id) {
    return core::ActionChrome({.source = core::ActionChrome::Source::extensionPkg(id)});
}

bool HandOffAction::isEnabled(const core::ActionContext& context) const {
    // Without rules, a selection of nothing but whitespace disables the action.
    if (!rules_) return !core::text::trim(context.selection.text).empty();
    return rules_->isEnabled(context);
}

std::optional<core::ActionMatchInfo> HandOffAction::matchInfo(const core::ActionContext& context) const {
    if (!rules_) return std::nullopt;
    return rules_->resolveVisibility(context).match;
}

}  // namespace app
