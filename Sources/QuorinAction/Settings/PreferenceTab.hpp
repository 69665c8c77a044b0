#pragma once

#include <optional>
#include <string>
#include <string_view>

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
/// The raw value, localized.
std::string localizedTitle(PreferenceTab tab);

}  // namespace app
