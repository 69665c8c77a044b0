#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace app {

/// The Appearance page's controls over the popup's eight look settings, without widgets:
/// every write goes to the store at once. Main thread.
struct PopupThemeSelection {
    PopupThemeSelection() = delete;

    /// One segment of a picker: its label (a key looked up for display), the value it writes,
    /// and its symbol (none: shown as text).
    struct Option {
        std::string label;
        std::string value;
        std::optional<std::string> icon;
    };
    static const std::vector<Option>& themeOptions();
    static const std::vector<Option>& appearanceOptions();
    static const std::vector<Option>& alignmentOptions();
    static const std::vector<Option>& verticalPositionOptions();

    /// "glass" for the glass theme, "classic" for every other stored value.
    static std::string themeSelection(const core::SettingsStore& settings);
    static void setThemeSelection(core::SettingsStore& settings, std::string_view value);

    /// Calls `visit` with each of the eight look settings' keys, in their order.
    template <class Visit>
    static void forEachKey(Visit&& visit) {
        using K = core::SettingKeys;
        visit(K::popupTheme());
        visit(K::popupThemeColor());
        visit(K::popupScale());
        visit(K::popupBarWidth());
        visit(K::popupAlignment());
        visit(K::popupVerticalPosition());
        visit(K::contextualActionsEnabled());
        visit(K::disabledContextualActionIDs());
    }

    /// Whether all eight settings hold their defaults (the bar width too, which has no control
    /// here).
    static bool isAllDefault(const core::SettingsStore& settings);
    /// Writes the eight defaults, one write each, so each setting's observers hear of it.
    static void resetToDefaults(core::SettingsStore& settings);

    /// "85%" … "122%" for the levels 1 to 5; any other level "100%".
    static std::string scaleLabel(std::int64_t level);
    /// A slider position as a level: rounded half away from zero, kept within 1 to 5.
    static std::int64_t sliderLevel(double position);
};

}  // namespace app
