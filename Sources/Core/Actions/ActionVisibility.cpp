/*
 * Decides whether an action applies to a selection, with a no from an earlier step sparing the
 * later ones: blank text first, then the source application, the pattern and last the expression.
 * The two public tests share one helper and differ in whether the caller gets the match back. The
 * helper reads text prepared on the context when it fits, so preparing pays off before many tests
 * of the same selection. A separate check reports required options without a usable value and
 * plays no part in that decision.
 */
#include "Core/Actions/ActionVisibility.hpp"

#include <algorithm>

#include "Core/Log.hpp"
#include "Core/System/Regex.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The context's prepared text when it was made for this selection; otherwise the text is trimmed
// here and converted only when a pattern asks for it.
class SelectionText {
  public:
    // Keeps a view of the context's text and a raw pointer into its shared prepared text, so the
    // object must not outlive the context, nor the text change meanwhile.
    explicit SelectionText(const ActionContext& context) : text_(context.selection.text) {
        if (context.preparedText && context.preparedText->fits(text_)) prepared_ = context.preparedText.get();
    }

    bool isBlank() const { return prepared_ ? prepared_->isBlank() : text::isBlank(text_); }

    // Not const because the first call without prepared text fills `own_`; later calls return that
    // same input instead of converting again.
    const RegexInput& trimmed() {
        if (prepared_) return prepared_->trimmed();
        if (!own_) own_.emplace(text::trimmedView(text_));
        return *own_;
    }

  private:
    std::string_view text_;
    const PreparedSelectionText* prepared_ = nullptr;
    std::optional<RegexInput> own_;
};

// The steps of the test. Without `wantMatch` the answer's match is left empty, and a pattern
// that no expression follows is only searched, nothing taken out of the text.
ActionVisibility::Result decide(const std::optional<ActionRequirements>& requirements,
                                const std::optional<std::string>& legacyRegex,
                                const std::optional<ValidateExpression>& expression,
                                const ActionContext& context, bool wantMatch) {
    const auto& text = context.selection.text;
    const auto& bundleID = context.selection.sourceApp.bundleIdentifier;
    // Moves the strings out of `found`, so it may run once per test. With nothing found, the whole
    // untrimmed selection stands in as the matched text, with no captures.
    const auto matchOf = [&](std::optional<Regex::Match>& found) {
        if (!found) return ActionMatchInfo{text, text, {}, bundleID};
        return ActionMatchInfo{text, std::move(found->matched), std::move(found->captures), bundleID};
    };
    std::optional<Regex::Match> found;
    const auto answer = [&](bool enabled) {
        return ActionVisibility::Result{enabled, wantMatch ? matchOf(found) : ActionMatchInfo{}};
    };
    // Negation belongs to the requirements but acts on whichever pattern is chosen below, so it
    // also inverts the legacy one when the requirements bring no pattern.
    const bool negated = requirements && requirements->regexNegated;
    SelectionText selection(context);

    // An action without requirements still needs a selection; only requirements that say otherwise
    // let blank text through.
    if ((!requirements || requirements->requiresSelection) && selection.isBlank()) return answer(false);

    // An empty application list restricts nothing, even in allow mode.
    if (requirements && requirements->apps && !requirements->apps->empty()) {
        const auto& apps = *requirements->apps;
        switch (requirements->appsMode) {
            case ActionRequirements::AppsMode::deny:
                // An unknown source application passes a deny list but fails an allow list, since
                // it cannot be shown to be on either.
                if (bundleID && listed(apps, *bundleID)) return answer(false);
                break;
            case ActionRequirements::AppsMode::allow:
                if (!bundleID || !listed(apps, *bundleID)) return answer(false);
                break;
        }
    }

    // The requirements' pattern wins whenever it is present, even if empty: an empty one skips the
    // pattern step and the legacy pattern is not consulted.
    const auto& pattern = requirements && requirements->regex ? requirements->regex : legacyRegex;
    if (pattern && !pattern->empty()) {
        std::string error;
        // Stays false when the pattern does not compile, so such a pattern refuses the action
        // normally and lets it go on to the expression when negated.
        bool matched = false;
        if (auto regex = Regex::cached(
                *pattern, RegexOptions{.caseInsensitive = true, .dotMatchesLineSeparators = true}, &error)) {
            Regex::Outcome outcome = Regex::Outcome::noMatch;
            // The expression reads the match, so its text and captures are needed here even when
            // the caller wants only the yes or no.
            if (wantMatch || expression) {
                found = regex->firstMatch(selection.trimmed(), &outcome);
                matched = found.has_value();
            } else {
                matched = regex->matches(selection.trimmed(), &outcome);
            }
            if (outcome == Regex::Outcome::timedOut) {
                Log::coordinator().warning("Enablement regex timed out and counts as not matching: {}",
                                           *pattern);
            }
        } else {
            Log::coordinator().debug("Malformed enablement regex treated as non-matching: {}", error);
        }
        // Matched and negated: not enabled, with the match. Neither: not enabled, nothing found.
        if (matched == negated) return answer(false);
    }

    if (!expression) return answer(true);
    // Built whether or not the caller wants it, because the expression takes it. After a negated
    // pattern has passed, `found` is empty and the expression sees the whole selection.
    auto match = matchOf(found);
    const auto result = expression->evaluate(context, match);
    if (!result.ok())
        Log::js().error("Enablement expression evaluation failed: {}", result.error().description());
    // Checking `ok()` first keeps `value()` from being read on a failed result.
    return {result.ok() && result.value(), wantMatch ? std::move(match) : ActionMatchInfo{}};
}

}  // namespace

// Records the untrimmed length, since `fits` is asked about the raw selection: for two spaces
// followed by "hi" it stores 4, while the trimmed text has 2 characters.
PreparedSelectionText::PreparedSelectionText(std::string_view selectionText)
    : sourceSize_(selectionText.size()), trimmed_(text::trimmedView(selectionText)) {}

ActionVisibility::Result ActionVisibility::isEnabled(const std::optional<ActionRequirements>& requirements,
                                                     const std::optional<std::string>& legacyRegex,
                                                     const std::optional<ValidateExpression>& expression,
                                                     const ActionContext& context) {
    return decide(requirements, legacyRegex, expression, context, true);
}

bool ActionVisibility::enabled(const std::optional<ActionRequirements>& requirements,
                               const std::optional<std::string>& legacyRegex,
                               const std::optional<ValidateExpression>& expression,
                               const ActionContext& context) {
    return decide(requirements, legacyRegex, expression, context, false).enabled;
}

// Replaces anything prepared earlier, so a context whose text has changed can be prepared again.
void ActionVisibility::prepare(ActionContext& context) {
    context.preparedText = std::make_shared<const PreparedSelectionText>(context.selection.text);
}

std::vector<std::string> ActionVisibility::missingRequiredOptions(
    const std::optional<ActionRequirements>& requirements, const std::vector<ExtensionOption>& options,
    const ActionOptionReading& optionStore, const std::string& actionID) {
    std::map<std::string, std::string> resolved;
    // Plain assignment makes the later of two options with one id win; an insert would keep the
    // first.
    for (const auto& option : options)
        resolved[option.identifier] = optionStore.stringValue(actionID, option);
    return missingRequiredOptions(requirements, resolved);
}

std::vector<std::string> ActionVisibility::missingRequiredOptions(
    const std::optional<ActionRequirements>& requirements,
    const std::map<std::string, std::string>& resolvedOptions) {
    std::vector<std::string> missing;
    if (!requirements || !requirements->requiredOptions) return missing;
    // With a, b and c required, a set to "x", b blank and c unresolved, the answer is b, c. An id
    // listed twice is reported twice.
    for (const auto& id : *requirements->requiredOptions) {
        const auto it = resolvedOptions.find(id);
        if (it == resolvedOptions.end() || text::isBlank(it->second)) missing.push_back(id);
    }
    return missing;
}

}  // namespace core
