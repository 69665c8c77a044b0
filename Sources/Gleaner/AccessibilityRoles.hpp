#pragma once

#include <optional>
#include <string_view>

#include "Gleaner/SelectionGatePolicy.hpp"

namespace gleaner {

/// The role vocabulary of gate policies, rules and their JSON is the accessibility role names
/// ("AXButton", "AXTextField", ...). AT-SPI reports its own role names; this table maps them.
namespace AccessibilityRoles {

/// The role a password field maps to. Never read, whatever the gate says.
inline constexpr std::string_view secureTextField = "AXSecureTextField";
/// The role of an element whose AT-SPI role has no counterpart.
inline constexpr std::string_view unknown = "AXUnknown";

/// The role name for an AT-SPI role name as AT-SPI spells it ("push button", "entry",
/// "document web", ...); nothing when the table has no counterpart.
std::optional<std::string_view> fromAtspiRoleName(std::string_view atspiRoleName);

/// Whether a focused element with this role is not read: a password field always, else when
/// the gate lists the role.
bool isSkipped(const SelectionGatePolicy& gate, std::string_view role);

}  // namespace AccessibilityRoles
}  // namespace gleaner
