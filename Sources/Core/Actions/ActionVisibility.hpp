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
#include "Core/System/Regex.hpp"

namespace core {

/// The selection text as the pattern test searches it: trimmed of white space and line breaks,
/// and converted once for the pattern engine, however many actions test it. Immutable; any
/// thread may use it.
class PreparedSelectionText {
  public:
    explicit PreparedSelectionText(std::string_view selectionText);

    /// Whether it was made from a text of this length; the test's cheap guard against a context
    /// whose text was replaced after it was prepared.
    bool fits(std::string_view selectionText) const { return sourceSize_ == selectionText.size(); }
    bool isBlank() const { return trimmed_.empty(); }
    const RegexInput& trimmed() const { return trimmed_; }

  private:
    std::size_t sourceSize_;
    RegexInput trimmed_;
};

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
    /// both logged. Each pattern is compiled once for the process; the selection text is taken
    /// from `context.preparedText` when it has one.
    static Result isEnabled(const std::optional<ActionRequirements>& requirements,
                            const std::optional<std::string>& legacyRegex,
                            const std::optional<ValidateExpression>& expression,
                            const ActionContext& context);
    /// `isEnabled(...).enabled`, without copying the selection into a match nobody reads: what the
    /// bar and the palette ask of every action.
    static bool enabled(const std::optional<ActionRequirements>& requirements,
                        const std::optional<std::string>& legacyRegex,
                        const std::optional<ValidateExpression>& expression, const ActionContext& context);

    /// Gives `context` its prepared selection text, for a context about to be tested by many
    /// actions. Call it once the selection text is final.
    static void prepare(ActionContext& context);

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
