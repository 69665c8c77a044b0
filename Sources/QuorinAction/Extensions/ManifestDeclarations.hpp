#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ActionDelivery.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ExtensionOption.hpp"
#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Extensions/Manifest/ExtensionActionMetadata.hpp"
#include "Core/Extensions/Manifest/ExtensionOptionMetadata.hpp"
#include "Core/Extensions/Manifest/ExtensionSecondaryDeclaration.hpp"
#include "Core/Extensions/Manifest/ExtensionToastDeclaration.hpp"
#include "Core/Extensions/Manifest/ValidateExpression.hpp"

namespace app {

/// The declarative parts of a manifest action entry as Core values: the options an action
/// offers, its compiled visibility expression and what its clicks deliver. Pure functions; the
/// only side effect is the log line of an expression that does not parse. Lenient by design:
/// an unknown option type, secondary type or toast style falls back rather than failing, so one
/// odd declaration never costs the user the whole action.
class ManifestDeclarations final {
public:
    ManifestDeclarations() = delete;

    /// The declared type, in any letter case, else a string option; the plain label.
    static core::ExtensionOption makeExtensionOption(const core::ExtensionOptionMetadata& declaration);

    /// The manifest's options in their order (duplicates kept), each replaced in place by the
    /// entry's option of the same identifier (the last such declaration wins), then the entry's
    /// other options in the order they first appear.
    static std::vector<core::ExtensionOption> mergedOptions(
        const std::optional<std::vector<core::ExtensionOptionMetadata>>& manifestOptions,
        const std::optional<std::vector<core::ExtensionOptionMetadata>>& actionOptions);

    /// The entry's requirement expression, parsed as written; none when it is absent or blank.
    /// A parse failure is logged once per call and gives none.
    static std::optional<core::ValidateExpression> compiledExpression(const core::ExtensionActionMetadata& entry,
                                                                      const std::string& actionID);

    /// None when the entry declares neither a secondary result nor a toast.
    static std::optional<core::ActionDelivery> delivery(const core::ExtensionActionMetadata& entry);

    /// "copy", "paste", "openURL", "toast", "success", "none" (exact case); anything else, or a
    /// missing or unusable value, is success.
    static core::ActionResult actionResult(const core::ExtensionSecondaryDeclaration& declaration);

    /// Style "success", "error" or "info" in any letter case; anything else is success.
    static core::StatusFeedback statusFeedback(const core::ExtensionToastDeclaration& declaration);
};

}  // namespace app
