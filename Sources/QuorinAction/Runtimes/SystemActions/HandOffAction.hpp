#pragma once

#include <optional>
#include <string>

#include "Core/Actions/ActionWithRules.hpp"

namespace app {

/// The common part of the extension actions that hand the selection to something outside the
/// application (a key press, a Shortcut, a service) instead of computing a text. Immutable.
class HandOffAction : public core::ConfigurableAction, public core::ActionWithRules {
public:
    /// Without `chrome`, `defaultChrome(id)`.
    HandOffAction(std::string id, std::string title, core::ActionIcon icon, std::optional<core::ActionChrome> chrome,
                  std::optional<core::ExtensionActionRules> rules);

    /// No badge, the action itself as its package, output none.
    static core::ActionChrome defaultChrome(const std::string& id);

    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return icon_; }
    core::ActionChrome chrome() const override { return chrome_; }
    std::optional<core::ExtensionActionRules> rules() const override { return rules_; }

    /// Without rules: a selection that is not blank. With rules, as they decide.
    bool isEnabled(const core::ActionContext& context) const override;
    std::optional<core::ActionMatchInfo> matchInfo(const core::ActionContext& context) const override;

private:
    std::string id_;
    std::string title_;
    core::ActionIcon icon_;
    core::ActionChrome chrome_;
    std::optional<core::ExtensionActionRules> rules_;
};

}  // namespace app
