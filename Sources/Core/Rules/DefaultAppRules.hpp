#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Core/Rules/AppRule.hpp"

namespace core {

/// The built-in application groups and rules, each built once on first use.
namespace DefaultAppRules {

/// Stands, inside a rule's patterns, for the whole `menuCopyApps()` list.
inline constexpr std::string_view menuCopyAppsToken = ":menu-copy-apps:";

const std::vector<std::string>& safariGroup();
const std::vector<std::string>& chromiumGroup();
const std::vector<std::string>& firefoxGroup();
const std::vector<std::string>& arcGroup();
/// In no built-in rule; offered to callers as a list.
const std::vector<std::string>& microsoftOfficeGroup();
const std::vector<std::string>& nativeApps();
const std::vector<std::string>& keyboardCopyApps();
const std::vector<std::string>& menuCopyApps();
const std::vector<std::string>& denyPasteApps();
/// Terminals and Emacs on Linux, where a synthetic Ctrl+C interrupts or prefixes.
const std::vector<std::string>& terminalApps();

/// The built-in rules, applied before the user's.
const std::vector<AppRule>& catalog();

/// Case-sensitive: "*" matches all, a trailing ".*" matches the base and its dotted
/// descendants, any other trailing "*" is a prefix, anything else must be identical.
bool matches(std::string_view pattern, std::string_view bundleID);

}  // namespace DefaultAppRules
}  // namespace core
