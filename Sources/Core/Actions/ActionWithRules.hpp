#pragma once

#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionVisibility.hpp"
#include "Core/Extensions/Manifest/ActionRequirements.hpp"
#include "Core/Extensions/Manifest/ValidateExpression.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// The enablement rules stored with an extension, custom, group or URL-template action.
struct ExtensionActionRules {
    std::optional<ActionRequirements> requirements = std::nullopt;
    std::optional<std::string> legacyRegex = std::nullopt;  // the older manifest form's pattern
    /// Supplied by the action factory from the requirements' expression text; never stored, so
    /// rules read from JSON have none.
    std::optional<ValidateExpression> compiledExpression = std::nullopt;

    /// `ActionVisibility::isEnabled` with these rules.
    ActionVisibility::Result resolveVisibility(const ActionContext& context) const;
    /// `ActionVisibility::enabled` with these rules: only the answer, no match.
    bool isEnabled(const ActionContext& context) const;

    bool operator==(const ExtensionActionRules&) const = default;
};

/// {"requirements": {...}, "legacyRegex": "..."}, each only when present.
json::Json toJson(const ExtensionActionRules& rules);
/// Absent or null keys are absent; the compiled expression is always absent. Throws core::Error
/// when a value is mistyped.
ExtensionActionRules extensionActionRulesFromJson(const json::Json& value);

/// An action that carries enablement rules.
class ActionWithRules : public virtual Action {
  public:
    virtual std::optional<ExtensionActionRules> rules() const = 0;
};

}  // namespace core
