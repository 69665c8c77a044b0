/*
 * Wraps an action so that one property can be replaced while the rest is answered by the wrapped
 * action. The base class forwards each call one layer inwards, so in a nest of wrappers the
 * outermost one that overrides a method wins. The keyword and delivery wrappers only store their
 * value; the menu wrapper also compiles a pattern once and tests text against it.
 */
#include "Core/Actions/DecoratedAction.hpp"

#include <cassert>

#include "Core/Log.hpp"
#include "Core/System/Text.hpp"

namespace core {

// The assertion reads `base_` because the parameter has already been moved from. The forwarding
// methods dereference `base_` without a test, so it must never be null.
DecoratedAction::DecoratedAction(ActionPtr base) : base_(std::move(base)) { assert(base_); }

std::string DecoratedAction::id() const { return base_->id(); }
std::string DecoratedAction::title() const { return base_->title(); }
ActionIcon DecoratedAction::icon() const { return base_->icon(); }
ActionChrome DecoratedAction::chrome() const { return base_->chrome(); }
bool DecoratedAction::isEnabled(const ActionContext& context) const { return base_->isEnabled(context); }
std::optional<ActionMatchInfo> DecoratedAction::matchInfo(const ActionContext& context) const {
    return base_->matchInfo(context);
}
ActionResult DecoratedAction::perform(const ActionContext& context) const { return base_->perform(context); }
std::vector<ExtensionOption> DecoratedAction::actionOptions() const { return base_->actionOptions(); }
std::optional<ActionDelivery> DecoratedAction::delivery() const { return base_->delivery(); }
std::vector<std::string> DecoratedAction::keywords() const { return base_->keywords(); }

std::string DecoratedAction::preferenceIconName() const {
    // A wrapper is itself configurable, so with nested wrappers this call repeats inwards until
    // the wrapped action answers.
    if (const auto* configurable = dynamic_cast<const ConfigurableAction*>(base_.get())) {
        return configurable->preferenceIconName();
    }
    return defaultPreferenceIconName(base_->icon());
}

ActionPtr DecoratedAction::innermost(ActionPtr action) {
    // Each round removes one wrapper: keywords around a menu wrapper around X takes two rounds to
    // reach X. The cast is repeated because the assignment may release the wrapper `decorated`
    // points to. A null action ends the loop and is returned as null.
    while (const auto* decorated = dynamic_cast<const DecoratedAction*>(action.get()))
        action = decorated->base();
    return action;
}

KeywordDecoratedAction::KeywordDecoratedAction(ActionPtr base, std::vector<std::string> keywords)
    : DecoratedAction(std::move(base)), keywords_(std::move(keywords)) {}

DeliveryDecoratedAction::DeliveryDecoratedAction(ActionPtr base, std::optional<ActionDelivery> delivery)
    : DecoratedAction(std::move(base)), delivery_(std::move(delivery)) {}

MenuDecoratedAction::MenuDecoratedAction(ActionPtr base, std::optional<std::string> menuRelevanceRegex)
    : DecoratedAction(std::move(base)), menuRelevanceRegex_(std::move(menuRelevanceRegex)) {
    // The member is read here since the parameter was moved into it. Without a pattern, or with an
    // empty one, `compiled_` stays empty.
    if (menuRelevanceRegex_ && !menuRelevanceRegex_->empty()) {
        compiled_ = Regex::make(*menuRelevanceRegex_,
                                RegexOptions{.caseInsensitive = true, .dotMatchesLineSeparators = true});
    }
}

bool MenuDecoratedAction::isRelevant(const std::string& text) const {
    if (!menuRelevanceRegex_ || menuRelevanceRegex_->empty()) return true;
    const std::string trimmed = text::trim(text);
    // Both cases count as relevant, so neither blank text nor a pattern that failed to compile
    // hides the action.
    if (trimmed.empty() || !compiled_) return true;
    Regex::Outcome outcome = Regex::Outcome::noMatch;
    const bool found = compiled_->firstMatch(trimmed, &outcome).has_value();
    // `found` is false after a timeout as well as after a plain miss; only `outcome` tells them
    // apart, for the log.
    if (outcome == Regex::Outcome::timedOut) {
        Log::coordinator().warning("Relevance regex of {} timed out and counts as no match", pub(id()));
        return false;
    }
    return found;
}

}  // namespace core
