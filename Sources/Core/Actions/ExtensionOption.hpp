#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// The kind of value an option takes.
enum class ExtensionOptionType {
    string,    // free text
    boolean,   // the text "true" or "false"
    multiple,  // one of the option's allowed values
    secret,    // text the application keeps in the keyring and shows hidden
};

inline constexpr std::array<ExtensionOptionType, 4> kAllExtensionOptionTypes = {
    ExtensionOptionType::string, ExtensionOptionType::boolean, ExtensionOptionType::multiple,
    ExtensionOptionType::secret};

std::string_view toRaw(ExtensionOptionType type);
template <>
std::optional<ExtensionOptionType> fromRaw<ExtensionOptionType>(std::string_view raw);

/// One user-configurable option of an action. It holds no value: the option store keeps the
/// user's values under the action id and `identifier`.
struct ExtensionOption {
    std::string identifier;  // unique within its action; also the option's identity
    std::string label;       // already localised
    ExtensionOptionType type = ExtensionOptionType::string;
    std::optional<std::string> defaultValue = std::nullopt;          // applies while the user has stored none
    std::optional<std::vector<std::string>> options = std::nullopt;  // the allowed values of a choice

    const std::string& id() const { return identifier; }

    /// {"identifier", "label", "type"[, "defaultValue"][, "options"]}.
    json::Json toJson() const;
    /// Throws core::Error when "identifier", "label" or "type" is missing or mistyped, or
    /// "type" is not one of the four raw values.
    static ExtensionOption fromJson(const json::Json& object);

    bool operator==(const ExtensionOption&) const = default;
};

}  // namespace core
