#pragma once

namespace app {

/// The coarse tabs with which the rest of the application opens the Settings window; what each
/// opens is UI/Preferences/Model/PreferenceTab.hpp's.
enum class PreferenceTab { general, customize, appearance, actions, shortcuts, ai, appRules, about };

}  // namespace app
