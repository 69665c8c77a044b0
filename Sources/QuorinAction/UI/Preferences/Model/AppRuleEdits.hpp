#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Rules/AppRule.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "QuorinAction/Apps/InstalledAppsScanner.hpp"

namespace app {

/// The edits the application rules page makes to one rule. A flag switched back is written as
/// absent, not false, so the rule goes back to inheriting it; every other field is kept.
struct AppRuleEdits {
    AppRuleEdits() = delete;

    /// The first pattern, or "Unknown App" for a rule without one.
    static std::string bundleID(const core::AppRule& rule);
    static bool isDisabled(const core::AppRule& rule) { return rule.disabled.value_or(false); }
    static bool isHotkeyOnly(const core::AppRule& rule) { return rule.hotkeyOnly.value_or(false); }
    static bool isPasteDenied(const core::AppRule& rule) { return rule.denyPaste.value_or(false); }
    /// Whether the pattern names several applications.
    static bool isPattern(const std::string& bundleID) { return bundleID.find('*') != std::string::npos; }

    /// The switch "in this app": off sets `disabled` true, on makes it absent.
    static core::AppRule enabled(core::AppRule rule, bool on);
    static core::AppRule togglingHotkeyOnly(core::AppRule rule);
    static core::AppRule togglingCopyResultOnly(core::AppRule rule);
    /// A rule for exactly this identifier with no override.
    static core::AppRule plain(const std::string& bundleID);
    /// What adding an application writes: none when a rule for it already exists, which stays as
    /// it is (adding it again must not wipe the user's settings for it); else the plain rule.
    static std::optional<core::AppRule> ruleToAdd(const std::string& bundleID, const std::vector<core::AppRule>& rules);
    /// The identifier typed on the custom tab, trimmed; none when blank.
    static std::optional<std::string> customIdentifier(const std::string& typed);
};

/// The applications the add page offers: the installed desktop entries, then the regular running
/// applications not among them (never this application itself), sorted by name without regard
/// to case.
std::vector<InstalledAppInfo> applicationChoices(const std::vector<InstalledAppInfo>& installed,
                                                 const std::vector<core::RunningApplication>& running,
                                                 const std::string& ownBundleIdentifier);
/// The choices whose name or identifier contains `search` (as typed), without regard to case.
std::vector<InstalledAppInfo> filteredApplicationChoices(const std::vector<InstalledAppInfo>& choices,
                                                         const std::string& search);

}  // namespace app
