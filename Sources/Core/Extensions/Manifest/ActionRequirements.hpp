#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// Where an action is offered: a pattern the trimmed selection must (or must not) match, the
/// applications where it applies or never applies, whether a selection is needed, the options that
/// need a value before it runs, and the source of a visibility expression.
struct ActionRequirements {
    enum class AppsMode { allow, deny };

    /// The JSON keys: the camel-case primary keys and the dashed legacy ones, which are only read.
    enum class CodingKeys {
        regex,
        regexNegated,
        regexNegatedDash,
        apps,
        appsMode,
        appsModeDash,
        requiresSelection,
        requiresSelectionDash,
        requiredOptions,
        requiredOptionsDash,
        expression,
    };

    std::optional<std::string> regex = std::nullopt;  // present but empty still counts as present
    bool regexNegated = false;                        // offered only where the pattern does not match
    std::optional<std::vector<std::string>> apps = std::nullopt;  // application ids
    AppsMode appsMode = AppsMode::allow;
    bool requiresSelection = true;  // the trimmed selection must not be empty
    std::optional<std::vector<std::string>> requiredOptions =
        std::nullopt;                                      // option ids that need a non-blank value
    std::optional<std::string> expression = std::nullopt;  // visibility-expression source

    bool operator==(const ActionRequirements&) const = default;
};

inline constexpr std::array<ActionRequirements::AppsMode, 2> kAllAppsModes = {
    ActionRequirements::AppsMode::allow, ActionRequirements::AppsMode::deny};
std::string_view toRaw(ActionRequirements::AppsMode mode);
template <>
std::optional<ActionRequirements::AppsMode> fromRaw<ActionRequirements::AppsMode>(std::string_view raw);

std::string_view toRaw(ActionRequirements::CodingKeys key);
template <>
std::optional<ActionRequirements::CodingKeys> fromRaw<ActionRequirements::CodingKeys>(std::string_view raw);

/// Writes the primary keys only: "regexNegated", "appsMode" and "requiresSelection" always, the
/// optional fields when present.
json::Json toJson(const ActionRequirements& requirements);
/// Reads the primary key, else its legacy dashed key; null counts as absent. A mistyped value under
/// the key that is read, or an unknown apps mode, throws core::Error (the legacy key is not tried).
ActionRequirements actionRequirementsFromJson(const json::Json& value);

}  // namespace core
