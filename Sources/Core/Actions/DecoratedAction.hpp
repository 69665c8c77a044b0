#pragma once

#include "Core/Actions/Action.hpp"
#include "Core/System/Regex.hpp"

namespace core {

/// The common part of the wrappers that add one manifest property to any action: everything
/// is forwarded to `base()`. Wrappers nest; code that needs the underlying action peels
/// `base()` until it reaches an action that is not a `DecoratedAction`. A wrapper does not
/// provide sub-actions, rules or completions even when the wrapped action does.
class DecoratedAction : public ConfigurableAction {
  public:
    /// `base` must not be null.
    explicit DecoratedAction(ActionPtr base);

    const ActionPtr& base() const { return base_; }

    std::string id() const override;
    std::string title() const override;
    ActionIcon icon() const override;
    ActionChrome chrome() const override;
    bool isEnabled(const ActionContext& context) const override;
    std::optional<ActionMatchInfo> matchInfo(const ActionContext& context) const override;
    /// Runs the wrapped action on the calling thread and passes its result or error on unchanged.
    ActionResult perform(const ActionContext& context) const override;
    std::vector<ExtensionOption> actionOptions() const override;
    std::optional<ActionDelivery> delivery() const override;
    std::vector<std::string> keywords() const override;
    /// The wrapped action's own when it is configurable, else derived from its icon.
    std::string preferenceIconName() const override;

    /// Peels every wrapper off `action`.
    static ActionPtr innermost(ActionPtr action);

  private:
    ActionPtr base_;
};

/// Adds search keywords; the wrapped action's keywords are not kept.
class KeywordDecoratedAction final : public DecoratedAction {
  public:
    KeywordDecoratedAction(ActionPtr base, std::vector<std::string> keywords);

    std::vector<std::string> keywords() const override { return keywords_; }

  private:
    std::vector<std::string> keywords_;
};

/// Sets the delivery; an absent one hides the wrapped action's delivery.
class DeliveryDecoratedAction final : public DecoratedAction {
  public:
    DeliveryDecoratedAction(ActionPtr base, std::optional<ActionDelivery> delivery);

    std::optional<ActionDelivery> delivery() const override { return delivery_; }

  private:
    std::optional<ActionDelivery> delivery_;
};

/// Adds a relevance pattern, matched case-insensitively (dot matching line breaks) anywhere in
/// the trimmed text. The pattern is compiled once, with a time limit.
class MenuDecoratedAction final : public DecoratedAction, public RelevanceProviding {
  public:
    MenuDecoratedAction(ActionPtr base, std::optional<std::string> menuRelevanceRegex);

    const std::optional<std::string>& menuRelevanceRegex() const { return menuRelevanceRegex_; }

    /// True without a pattern, for blank text and for a pattern that does not compile; a match
    /// that runs out of time counts as no match and is logged.
    bool isRelevant(const std::string& text) const override;

  private:
    std::optional<std::string> menuRelevanceRegex_;
    std::optional<Regex> compiled_;
};

}  // namespace core
