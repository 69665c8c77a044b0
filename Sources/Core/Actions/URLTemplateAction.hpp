#pragma once

#include <optional>
#include <string>

#include "Core/Actions/ActionWithRules.hpp"

namespace core {

/// Opens a URL built from a template and the selection; the package loaders make one for each URL
/// action an extension declares. Enablement follows its rules, or without rules its own pattern.
class URLTemplateAction final : public ActionWithRules {
  public:
    /// Without a chrome the action gets the URL badge and names itself as its package source.
    URLTemplateAction(std::string id, std::string title, ActionIcon icon, std::string urlTemplate,
                      std::optional<std::string> regexPattern = std::nullopt,
                      std::optional<ActionChrome> chrome = std::nullopt,
                      std::optional<ExtensionActionRules> rules = std::nullopt);

    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    ActionIcon icon() const override { return icon_; }
    ActionChrome chrome() const override { return chrome_; }
    std::optional<ExtensionActionRules> rules() const override { return rules_; }
    const std::string& urlTemplate() const { return urlTemplate_; }
    const std::optional<std::string>& regexPattern() const { return regexPattern_; }

    bool isEnabled(const ActionContext& context) const override;
    std::optional<ActionMatchInfo> matchInfo(const ActionContext& context) const override;
    /// Fills the template with URL-encoded values; without a match in the context {text} is the
    /// trimmed selection. A selection from a known browser opens there. Never fails: a template
    /// that gives no valid URL answers `None`.
    ActionResult perform(const ActionContext& context) const override;

  private:
    ActionVisibility::Result visibility(const ActionContext& context) const;

    std::string id_;
    std::string title_;
    ActionIcon icon_;
    std::string urlTemplate_;
    std::optional<std::string> regexPattern_;
    std::optional<ExtensionActionRules> rules_;
    ActionChrome chrome_;
};

}  // namespace core
