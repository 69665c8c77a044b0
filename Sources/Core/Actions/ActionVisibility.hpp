#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionMatchInfo.hpp"
#include "Core/Actions/ExtensionOption.hpp"
#include "Core/Extensions/Manifest/ActionRequirements.hpp"
#include "Core/Extensions/Manifest/ValidateExpression.hpp"
#include "Core/Settings/ActionOptionReading.hpp"

namespace core {

/// The one enablement test of rule-carrying actions, and the check of their required options.
/// Pure apart from logging; callable on any thread.
class ActionVisibility {
  public:
    ActionVisibility() = delete;

    struct Result {
        bool enabled = false;
        /// `text` is the untrimmed selection and `sourceBundleID` its application; the matched
        /// text and captures come from the pattern, else the whole selection and none.
        ActionMatchInfo match;

        bool operator==(const Result&) const = default;
    };

    /// Selection, applications, pattern (on the trimmed text, case-insensitive, dot matching
    /// line breaks), expression; the first test that fails answers. Never fails: a pattern that
    /// does not compile counts as not matching and an expression that fails as not enabled,
    /// both logged.
    static Result isEnabled(const std::optional<ActionRequirements>& requirements,
                            const std::optional<std::string>& legacyRegex,
                            const std::optional<ValidateExpression>& expression,
                            const ActionContext& context);

    /// The required option ids, in their listed order, whose value (the option store's, else the
    /// option's default) is blank or missing. When two options share an id the later one counts.
    static std::vector<std::string> missingRequiredOptions(
        const std::optional<ActionRequirements>& requirements, const std::vector<ExtensionOption>& options,
        const ActionOptionReading& optionStore, const std::string& actionID);
    /// The same with the values already resolved, by option id.
    static std::vector<std::string> missingRequiredOptions(
        const std::optional<ActionRequirements>& requirements,
        const std::map<std::string, std::string>& resolvedOptions);
};

}  // namespace core
