/*
 * Names the kind of text an action is meant for. A menu decorator's pattern is tried first, then
 * the action beneath the decorators: by its id, as a URL template, and last by its rules. The
 * yes-or-no question is answered from the same description, so the two cannot disagree.
 */
#include "Core/Actions/ContextualActionClassifier.hpp"

#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Actions/DecoratedAction.hpp"
#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace core::ContextualActionClassifier {

namespace {

// Absent and empty patterns both give nothing. A translation without "%@" gets the pattern
// appended, so it is still shown.
std::optional<std::string> matchesPattern(const std::optional<std::string>& pattern) {
    if (!pattern || pattern->empty()) return std::nullopt;
    auto format = L("Matches pattern: %@");
    const auto at = format.find("%@");
    if (at == std::string::npos) return format + *pattern;
    return format.replace(at, 2, *pattern);
}

// The loop in unwrap uses its cast to DecoratedAction untested, so each kind listed here must
// derive from that class.
bool isPeeled(const Action& action) {
    return dynamic_cast<const KeywordDecoratedAction*>(&action) ||
           dynamic_cast<const DeliveryDecoratedAction*>(&action) || dynamic_cast<const MenuDecoratedAction*>(&action);
}

}  // namespace

const Action& unwrap(const Action& action) {
    const Action* current = &action;
    while (isPeeled(*current)) current = dynamic_cast<const DecoratedAction*>(current)->base().get();
    return *current;
}

std::optional<std::string> triggerDescription(const Action& action) {
    // Has to come before unwrapping, which peels this decorator off and its pattern with it.
    if (const auto* menu = dynamic_cast<const MenuDecoratedAction*>(&action)) {
        if (auto description = matchesPattern(menu->menuRelevanceRegex())) return description;
    }
    const Action& inner = unwrap(action);
    const auto id = text::lowercasedRoot(inner.id());
    if (id == "builtin.calculate") return L("Math expressions");
    if (id == "builtin.openurl" || id == "builtin.open_url") return L("Web links and URLs");
    if (id == "builtin.calendar") return L("Dates and calendar events");
    if (id == "builtin.reveal_in_finder" || id == "builtin.revealinfinder") return L("File and folder paths");
    if (id == "builtin.define") return L("Dictionary definitions");
    if (const auto* urlAction = dynamic_cast<const URLTemplateAction*>(&inner)) {
        if (auto description = matchesPattern(urlAction->regexPattern())) return description;
    }
    if (const auto* ruled = dynamic_cast<const ActionWithRules*>(&inner)) {
        if (const auto rules = ruled->rules()) {
            // The older pattern is read only when the requirements hold none; an empty one there
            // still counts as present and gives no description.
            const auto& pattern = rules->requirements && rules->requirements->regex ? rules->requirements->regex
                                                                                   : rules->legacyRegex;
            return matchesPattern(pattern);
        }
    }
    return std::nullopt;
}

bool isContextual(const Action& action) { return triggerDescription(action).has_value(); }

}  // namespace core::ContextualActionClassifier
