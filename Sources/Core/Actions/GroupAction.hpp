#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionWithRules.hpp"

namespace core {

/// A group that an extension package declares. Its members are the registered actions named
/// after it: the group's id, a point, then anything.
class GroupAction final : public ActionWithRules, public ConfigurableAction, public SubActionProviding {
  public:
    GroupAction(std::string id, std::string title, ActionIcon icon, ActionChrome chrome,
                std::optional<ExtensionActionRules> rules = std::nullopt,
                std::vector<std::string> keywords = {});

    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    ActionIcon icon() const override { return icon_; }
    ActionChrome chrome() const override { return chrome_; }
    std::optional<ExtensionActionRules> rules() const override { return rules_; }
    std::vector<std::string> keywords() const override { return keywords_; }

    /// Without rules, for any selection that is not blank; with rules, as they decide.
    bool isEnabled(const ActionContext& context) const override;
    std::optional<ActionMatchInfo> matchInfo(const ActionContext& context) const override;
    ActionResult perform(const ActionContext& context) const override;
    /// The actions of `actions`, in order, named after the group, that neither launch AI nor
    /// offer completions.
    ActionList subActions(const ActionList& actions) const override;

  private:
    std::string id_;
    std::string title_;
    ActionIcon icon_;
    ActionChrome chrome_;
    std::optional<ExtensionActionRules> rules_;
    std::vector<std::string> keywords_;
};

}  // namespace core
