/*
 * Answers questions about an action's origin and permitted uses from its chrome and, in places,
 * its id. Nothing is stored: each call reads the action anew. Source and badge are variants, so
 * the tests ask which alternative they hold, and the Action overloads for presets and packages
 * pass the chrome on to the ActionChrome overloads.
 */
#include "Core/Actions/ActionIdentity.hpp"

namespace core::ActionIdentity {
namespace {

using Source = ActionChrome::Source;
using Badge = ActionChrome::Badge;
using Behavior = ActionChrome::PopupBehavior;

template <typename Case, typename Variant>
bool holds(const Variant& value) {
    return std::holds_alternative<Case>(value.value);
}

}  // namespace

bool isBuiltin(const Action& action) { return holds<Source::Builtin>(action.chrome().source()); }

bool isAIPreset(const Action& action) { return isAIPreset(action.chrome()); }

bool isExtension(const Action& action) { return extensionPackageID(action).has_value(); }

bool isCompletionPseudoAction(const Action& action) {
    return action.chrome().popupBehavior() == Behavior::provideCompletions;
}

bool isBindable(const Action& action) {
    // The chrome is fetched once and all the tests below read that one value.
    const ActionChrome chrome = action.chrome();
    return !chrome.launchesAI() && chrome.popupBehavior() != Behavior::provideCompletions &&
           chrome.popupBehavior() != Behavior::showSubActions &&
           chrome.rowStyle() != ActionChrome::RowStyle::actionGroup;
}

bool canDuplicate(const Action& action) {
    const ActionChrome chrome = action.chrome();
    return !holds<Source::AI>(chrome.source()) && !holds<Source::Builtin>(chrome.source()) &&
           !chrome.launchesAI() && chrome.popupBehavior() != Behavior::provideCompletions;
}

bool isEligibleForGrouping(const Action& action) {
    const ActionChrome chrome = action.chrome();
    const std::string id = action.id();
    // The ids are tested beside the chrome, so the AI tools entry, the completion entry and an id
    // starting with "vgroup." are refused whatever their chrome says.
    return !holds<Source::AI>(chrome.source()) && !chrome.launchesAI() && id != kAIToolsID &&
           chrome.popupBehavior() != Behavior::provideCompletions && id != kCompletionID &&
           chrome.popupBehavior() != Behavior::showSubActions &&
           chrome.rowStyle() != ActionChrome::RowStyle::actionGroup && !id.starts_with(kUserGroupPrefix);
}

std::optional<std::string> extensionPackageID(const Action& action) { return extensionPackageID(action.chrome()); }

bool isAIPreset(const ActionChrome& chrome) { return holds<Source::AI>(chrome.source()); }

std::optional<std::string> extensionPackageID(const ActionChrome& chrome) {
    // The source is asked before the badge, so when both name a package the source's packageID
    // wins over the badge's label.
    if (const auto* source = std::get_if<Source::ExtensionPkg>(&chrome.source().value))
        return source->packageID;
    if (const auto* badge = std::get_if<Badge::ExtensionPkg>(&chrome.badge().value)) return badge->label;
    return std::nullopt;
}

}  // namespace core::ActionIdentity
