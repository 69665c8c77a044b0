#pragma once

namespace app {

/// The coarse tabs of the Settings window.
enum class PreferenceTab { general, customize, appearance, actions, shortcuts, ai, appRules, about };

}  // namespace app
