#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// The coarse tabs with which the rest of the application opens the Settings window.
enum class PreferenceTab { general, customize, appearance, actions, shortcuts, ai, appRules, about };

/// Every tab, in declaration order.
inline constexpr PreferenceTab allPreferenceTabs[] = {
    PreferenceTab::general,   PreferenceTab::customize, PreferenceTab::appearance, PreferenceTab::actions,
    PreferenceTab::shortcuts, PreferenceTab::ai,        PreferenceTab::appRules,   PreferenceTab::about};

/// "General", "Customize", "Appearance", "Actions", "Shortcuts", "AI", "App Rules", "About".
std::string_view rawValue(PreferenceTab tab);
/// The tab of exactly one of those texts; none for any other.
std::optional<PreferenceTab> preferenceTab(std::string_view rawValue);

/// The page a tab opens: customize and appearance the page titled "Customize", actions and
/// shortcuts the page titled "Actions", the others their own page.
SettingsPage settingsPage(PreferenceTab tab);
/// The raw value, localized.
std::string localizedTitle(PreferenceTab tab);
/// The static title of the tab's page, else the localized raw value.
std::string windowTitle(PreferenceTab tab);

}  // namespace app
