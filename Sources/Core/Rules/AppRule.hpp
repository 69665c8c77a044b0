#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Rules/SelectionGatePolicy.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// One per-application rule: the applications it applies to (patterns) and the settings it sets.
/// An absent setting is inherited from earlier rules.
struct AppRule {
    /// The JSON keys of a rule, by field.
    enum class CodingKeys {
        bundleIdentifiers,
        disabled,
        hotkeyOnly,
        useMenuCopy,
        denyPaste,
        retrievalMode,
        gate
    };

    AppRule() = default;
    AppRule(std::vector<std::string> bundleIdentifiers_, std::optional<bool> disabled_,
            std::optional<bool> hotkeyOnly_, std::optional<bool> useMenuCopy_, std::optional<bool> denyPaste_,
            std::optional<SelectionRetrievalMode> retrievalMode_, std::optional<SelectionGatePolicy> gate_)
        : bundleIdentifiers(std::move(bundleIdentifiers_)),
          disabled(disabled_),
          hotkeyOnly(hotkeyOnly_),
          useMenuCopy(useMenuCopy_),
          denyPaste(denyPaste_),
          retrievalMode(retrievalMode_),
          gate(std::move(gate_)) {}

    std::vector<std::string> bundleIdentifiers;  // patterns; see DefaultAppRules::matches
    std::optional<bool> disabled;
    std::optional<bool> hotkeyOnly;
    std::optional<bool> useMenuCopy;
    std::optional<bool> denyPaste;
    std::optional<SelectionRetrievalMode> retrievalMode;
    std::optional<SelectionGatePolicy> gate;
    /// Members of the stored rule that this version does not know (a newer version's), written
    /// back unchanged so that a downgrade loses nothing. Null when there are none.
    json::Json unknownMembers;

    bool operator==(const AppRule&) const = default;

    /// The first pattern; for a rule without patterns a new random UUID on every call, so such a
    /// rule matches no id, not even its own.
    std::string id() const;
    /// A copy with the patterns and `disabled` replaced.
    AppRule with(std::vector<std::string> newBundleIdentifiers, std::optional<bool> newDisabled) const;
    /// Whether any setting other than `disabled` is present.
    bool hasSettingsBesidesDisabled() const;
};

std::string_view toRaw(AppRule::CodingKeys key);
template <>
std::optional<AppRule::CodingKeys> fromRaw<AppRule::CodingKeys>(std::string_view raw);

/// Writes "bundle-identifiers" always, every other key only when present, and the unknown
/// members.
json::Json toJson(const AppRule& rule);
/// "bundle-identifiers" is required; other keys may be absent or null; unknown keys are kept in
/// `unknownMembers`.
/// Throws core::Error when the value is not an object or a member is missing or mistyped.
AppRule appRuleFromJson(const json::Json& value);

}  // namespace core
