#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ActionChrome.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionDelivery.hpp"
#include "Core/Actions/ActionIcon.hpp"
#include "Core/Actions/ActionMatchInfo.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ExtensionOption.hpp"

namespace core {

class Action;
class ActionPresenting;

/// Actions are immutable once built and shared between the catalogue, the popup and workers.
using ActionPtr = std::shared_ptr<const Action>;
using ActionList = std::vector<ActionPtr>;

/// Every entry of the bar, the palette and the settings lists. The property-like requirements
/// are read freely and repeatedly on the main thread, so they return stored or cheaply derived
/// values without side effects.
///
/// The refining interfaces below inherit `Action` virtually: an action implements several of
/// them by deriving from each, and callers test conformance with `dynamic_cast`.
class Action {
  public:
    virtual ~Action() = default;

    virtual std::string id() const = 0;
    virtual std::string title() const = 0;
    virtual ActionIcon icon() const = 0;
    /// The default chrome by default.
    virtual ActionChrome chrome() const;
    /// Whether the action is offered for the context.
    virtual bool isEnabled(const ActionContext& context) const = 0;
    /// What the action matched; nothing by default.
    virtual std::optional<ActionMatchInfo> matchInfo(const ActionContext& context) const;
    /// Runs the action. Blocking: call it on a worker thread, inside `core::Task::run` when it
    /// may be cancelled. Throws on failure (`core::CancellationError` when cancelled); the
    /// caller shows an error as `StatusFeedback::fromError`.
    virtual ActionResult perform(const ActionContext& context) const = 0;
    /// Empty by default.
    virtual std::vector<ExtensionOption> actionOptions() const;
    /// Absent by default.
    virtual std::optional<ActionDelivery> delivery() const;
    /// Empty by default.
    virtual std::vector<std::string> keywords() const;

    /// Whether the action appears only for text of a particular shape, and what that shape is
    /// (ContextualActionClassifier).
    bool isContextual() const;
    std::optional<std::string> contextualTriggerDescription() const;

    std::string displayTitle(const ActionPresenting& presenter) const;
    ActionIcon displayIcon(const ActionPresenting& presenter) const;
};

/// An action with an icon name for the settings lists.
class ConfigurableAction : public virtual Action {
  public:
    /// By default derived from `icon()` with `defaultPreferenceIconName`.
    virtual std::string preferenceIconName() const;

    /// The symbol name, the whole URL text of a remote image, the file name of a local image,
    /// or the text of a text icon. Nothing is looked up on disk.
    static std::string defaultPreferenceIconName(const ActionIcon& icon);
};

/// A group: its members are picked from the caller's catalogue, in that catalogue's order.
class SubActionProviding : public virtual Action {
  public:
    virtual ActionList subActions(const ActionList& actions) const = 0;
};

class RelevanceProviding : public virtual Action {
  public:
    virtual bool isRelevant(const std::string& text) const = 0;
};

/// Offers word completions in the bar. Blocking.
class WordCompletionProviding : public virtual Action {
  public:
    virtual std::vector<std::string> fetchCompletions(const std::string& word) const = 0;
};

/// Yields the titles and icons the user sees (the user's overrides applied).
class ActionPresenting {
  public:
    virtual ~ActionPresenting() = default;
    virtual std::string displayTitle(const Action& action) const = 0;
    virtual ActionIcon popupIcon(const Action& action) const = 0;
};

}  // namespace core
