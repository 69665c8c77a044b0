/*
 * Stands in for the actions of a package that may not run and explains why. The gate creates it
 * with a reason; a click runs perform, which turns that reason into a toast through reviewMessage,
 * while rowReason words the same reason for a list. Nothing of the package itself is run.
 */
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"

#include "Core/System/Overloaded.hpp"

namespace core {

GatedExtensionAction::GatedExtensionAction(std::string packageID, std::string title, ActionIcon icon,
                                           ActionChrome chrome, ExtensionGateReason reason)
    : packageID_(std::move(packageID)),
      title_(std::move(title)),
      icon_(std::move(icon)),
      chrome_(std::move(chrome)),
      reason_(std::move(reason)) {}

std::string GatedExtensionAction::reviewMessage(const ExtensionGateReason& reason) {
    // The visitor has no catch-all, so a new reason added to the variant will not compile until it
    // gets a message here and in rowReason.
    return std::visit(
        Overloaded{
            [](const ExtensionGateReason::NeedsNewerApp& needs) {
                return "This extension needs Velloq " + needs.required + " or newer.";
            },
            [](const ExtensionGateReason::NotEnabled&) {
                // Wrapped in std::string because std::visit needs one return type from all
                // lambdas, and the first one yields std::string.
                return std::string("This extension isn't enabled yet \u2014 review it in Preferences.");
            },
            [](const ExtensionGateReason::FilesChanged&) {
                return std::string(
                    "This extension was disabled because its files changed \u2014 review it in Preferences.");
            },
            [](const ExtensionGateReason::Revoked&) {
                return std::string("This extension is disabled \u2014 enable it in Preferences.");
            },
        },
        reason.value);
}

std::string GatedExtensionAction::rowReason(const ExtensionGateReason& reason) {
    return std::visit(
        Overloaded{
            [](const ExtensionGateReason::NeedsNewerApp& needs) { return "Needs Velloq " + needs.required; },
            [](const ExtensionGateReason::NotEnabled&) { return std::string("Needs approval"); },
            [](const ExtensionGateReason::FilesChanged&) { return std::string("Files changed, needs approval"); },
            [](const ExtensionGateReason::Revoked&) { return std::string("Turned off"); },
        },
        reason.value);
}

ActionResult GatedExtensionAction::perform(const ActionContext&) const {
    return result::Toast{
        StatusFeedback{.message = reviewMessage(reason_), .style = StatusFeedback::Style::info}};
}

}  // namespace core
