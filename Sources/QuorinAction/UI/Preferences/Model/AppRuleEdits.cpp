/*
 * Holds the edits behind the per-app rules and the list of apps to choose from. The rule functions
 * take a rule by value and return the changed copy, so nothing changes until the caller stores the
 * result. The choices are built in two steps: applicationChoices() merges installed and running
 * apps into one sorted list, and filteredApplicationChoices() narrows that list to a search.
 */
#include "QuorinAction/UI/Preferences/Model/AppRuleEdits.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "Core/System/Localization.hpp"

namespace app {

namespace {

std::string lowered(std::string text) {
    // Works on single bytes, so it suits comparing and sorting, not text for display. The unsigned
    // parameter keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string AppRuleEdits::bundleID(const core::AppRule& rule) {
    return rule.bundleIdentifiers.empty() ? core::L("Unknown App") : rule.bundleIdentifiers.front();
}

core::AppRule AppRuleEdits::enabled(core::AppRule rule, bool on) {
    // Turning a rule on clears the field instead of storing false, so an enabled rule looks like
    // one that was never disabled. The two toggles below do the same.
    rule.disabled = on ? std::nullopt : std::optional(true);
    return rule;
}

core::AppRule AppRuleEdits::togglingHotkeyOnly(core::AppRule rule) {
    rule.hotkeyOnly = isHotkeyOnly(rule) ? std::nullopt : std::optional(true);
    return rule;
}

core::AppRule AppRuleEdits::togglingCopyResultOnly(core::AppRule rule) {
    rule.denyPaste = isPasteDenied(rule) ? std::nullopt : std::optional(true);
    return rule;
}

core::AppRule AppRuleEdits::plain(const std::string& bundleID) {
    return core::AppRule({bundleID}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

std::optional<core::AppRule> AppRuleEdits::ruleToAdd(const std::string& bundleID, const std::vector<core::AppRule>& rules) {
    // Only a rule's first identifier counts, the same one that bundleID() shows. A rule that has
    // the app further down its list does not block a new one.
    const bool exists = std::any_of(rules.begin(), rules.end(), [&](const core::AppRule& rule) {
        return !rule.bundleIdentifiers.empty() && rule.bundleIdentifiers.front() == bundleID;
    });
    if (exists) return std::nullopt;
    return plain(bundleID);
}

std::optional<std::string> AppRuleEdits::customIdentifier(const std::string& typed) {
    const auto first = typed.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return std::nullopt;
    const auto last = typed.find_last_not_of(" \t\r\n\v\f");
    // " com.a " has first 1 and last 5, which gives the 5 characters "com.a". White space inside
    // the text is kept, and a text of nothing else has already returned no identifier.
    return typed.substr(first, last - first + 1);
}

std::vector<InstalledAppInfo> applicationChoices(const std::vector<InstalledAppInfo>& installed,
                                                 const std::vector<core::RunningApplication>& running,
                                                 const std::string& ownBundleIdentifier) {
    // Keyed by identifier so that each app appears once; of two installed entries with the same
    // identifier, the later one stays.
    std::map<std::string, InstalledAppInfo> byID;
    for (const auto& app : installed) {
        // An empty own identifier switches this filter off, here and for the running apps.
        if (!ownBundleIdentifier.empty() && app.bundleIdentifier == ownBundleIdentifier) continue;
        byID[app.bundleIdentifier] = app;
    }
    for (const auto& app : running) {
        // Without an identifier there is nothing a rule could match, so such an app is not
        // offered.
        if (!app.isRegular || !app.bundleIdentifier || app.bundleIdentifier->empty()) continue;
        if (!ownBundleIdentifier.empty() && *app.bundleIdentifier == ownBundleIdentifier) continue;
        // The installed entry wins, since the one made below has an empty last field and may have
        // only the identifier for a name.
        if (byID.contains(*app.bundleIdentifier)) continue;
        byID[*app.bundleIdentifier] = InstalledAppInfo{app.localizedName.value_or(*app.bundleIdentifier), *app.bundleIdentifier, ""};
    }
    std::vector<InstalledAppInfo> result;
    for (auto& [id, app] : byID) result.push_back(std::move(app));
    // The map hands the apps over in identifier order, and the stable sort keeps that order among
    // equal names, so the list comes out the same each time.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return lowered(a.name) < lowered(b.name); });
    return result;
}

std::vector<InstalledAppInfo> filteredApplicationChoices(const std::vector<InstalledAppInfo>& choices,
                                                         const std::string& search) {
    // No search text means the whole list; a search keeps the order of the choices.
    if (search.empty()) return choices;
    const auto needle = lowered(search);
    std::vector<InstalledAppInfo> result;
    for (const auto& app : choices) {
        // A match anywhere in the name or in the identifier is enough, whatever the case of ASCII
        // letters.
        if (lowered(app.name).find(needle) != std::string::npos ||
            lowered(app.bundleIdentifier).find(needle) != std::string::npos) {
            result.push_back(app);
        }
    }
    return result;
}

}  // namespace app
