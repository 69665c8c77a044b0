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

}  // namespace

ActionVisibility::Result ActionVisibility::isEnabled(const std::optional<ActionRequirements>& requirements,
                                                     const std::optional<std::string>& legacyRegex,
                                                     const std::optional<ValidateExpression>& expression,
                                                     const ActionContext& context) {
    const auto& text = context.selection.text;
    const auto trimmed = text::trim(text);
    const auto& bundleID = context.selection.sourceApp.bundleIdentifier;
    const ActionMatchInfo defaultMatch{text, text, {}, bundleID};
    const bool negated = requirements && requirements->regexNegated;

    if ((!requirements || requirements->requiresSelection) && trimmed.empty()) return {false, defaultMatch};

    if (requirements && requirements->apps && !requirements->apps->empty()) {
        const auto& apps = *requirements->apps;
        switch (requirements->appsMode) {
            case ActionRequirements::AppsMode::deny:
                if (bundleID && listed(apps, *bundleID)) return {false, defaultMatch};
                break;
            case ActionRequirements::AppsMode::allow:
                if (!bundleID || !listed(apps, *bundleID)) return {false, defaultMatch};
                break;
        }
    }

    ActionMatchInfo match = defaultMatch;
    const auto& pattern = requirements && requirements->regex ? requirements->regex : legacyRegex;
    if (pattern && !pattern->empty()) {
        std::string error;
        std::optional<Regex::Match> found;
        if (auto regex = Regex::make(
                *pattern, RegexOptions{.caseInsensitive = true, .dotMatchesLineSeparators = true}, &error)) {
            Regex::Outcome outcome = Regex::Outcome::noMatch;
            found = regex->firstMatch(trimmed, &outcome);
            if (outcome == Regex::Outcome::timedOut) {
                Log::coordinator().warning("Enablement regex timed out and counts as not matching: {}",
                                           *pattern);
            }
        } else {
            Log::coordinator().debug("Malformed enablement regex treated as non-matching: {}", error);
        }
        if (found) {
            match = ActionMatchInfo{text, std::move(found->matched), std::move(found->captures), bundleID};
            if (negated) return {false, match};
        } else if (!negated) {
            return {false, defaultMatch};
        }
    }

    if (!expression) return {true, match};
    const auto result = expression->evaluate(context, match);
    if (!result.ok()) {
        Log::js().error("Enablement expression evaluation failed: {}", result.error().description());
        return {false, match};
    }
    return {result.value(), match};
}

std::vector<std::string> ActionVisibility::missingRequiredOptions(
    const std::optional<ActionRequirements>& requirements, const std::vector<ExtensionOption>& options,
    const ActionOptionReading& optionStore, const std::string& actionID) {
    std::map<std::string, std::string> resolved;
    for (const auto& option : options)
        resolved[option.identifier] = optionStore.stringValue(actionID, option);
    return missingRequiredOptions(requirements, resolved);
}

std::vector<std::string> ActionVisibility::missingRequiredOptions(
    const std::optional<ActionRequirements>& requirements,
    const std::map<std::string, std::string>& resolvedOptions) {
    std::vector<std::string> missing;
    if (!requirements || !requirements->requiredOptions) return missing;
    for (const auto& id : *requirements->requiredOptions) {
        const auto it = resolvedOptions.find(id);
        if (it == resolvedOptions.end() || text::isBlank(it->second)) missing.push_back(id);
    }
    return missing;
}

}  // namespace core
