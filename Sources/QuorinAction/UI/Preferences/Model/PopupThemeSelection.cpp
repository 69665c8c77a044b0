/*
 * Supplies the choices for the popup's look pickers and reads, writes and resets the settings
 * behind them. The values live in the settings store passed to each call; the option tables are
 * built once, on first use. The default check and the reset both go through forEachKey, so they
 * cover the same keys.
 */
#include "QuorinAction/UI/Preferences/Model/PopupThemeSelection.hpp"

#include <algorithm>
#include <cmath>

#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"

namespace app {

using core::SettingKeys;

const std::vector<PopupThemeSelection::Option>& PopupThemeSelection::themeOptions() {
    // A function-local static, so the returned reference stays valid after the call.
    static const std::vector<Option> options{{"Classic", "classic", std::nullopt}, {"Glass", "glass", std::nullopt}};
    return options;
}

const std::vector<PopupThemeSelection::Option>& PopupThemeSelection::appearanceOptions() {
    static const std::vector<Option> options{{"System", "system", "circle.lefthalf.filled"},
                                             {"Light", "light", "sun.max.fill"},
                                             {"Dark", "dark", "moon.fill"}};
    return options;
}

const std::vector<PopupThemeSelection::Option>& PopupThemeSelection::alignmentOptions() {
    static const std::vector<Option> options{{"Left", "left", "text.alignleft"},
                                             {"Center", "center", "text.aligncenter"},
                                             {"Right", "right", "text.alignright"}};
    return options;
}

const std::vector<PopupThemeSelection::Option>& PopupThemeSelection::verticalPositionOptions() {
    static const std::vector<Option> options{
        {"Auto", "auto", std::nullopt}, {"Above", "above", std::nullopt}, {"Below", "below", std::nullopt}};
    return options;
}

std::string PopupThemeSelection::themeSelection(const core::SettingsStore& settings) {
    // Going through the category and back gives a picker value even when the stored string is not
    // one.
    return std::string(toRaw(PopupThemeModel::category(settings.get(SettingKeys::popupTheme()))));
}

void PopupThemeSelection::setThemeSelection(core::SettingsStore& settings, std::string_view value) {
    settings.set(SettingKeys::popupTheme(), std::string(value));
}

bool PopupThemeSelection::isAllDefault(const core::SettingsStore& settings) {
    bool all = true;
    // The lambda is generic because the keys hold different value types. After the first
    // difference, && skips the remaining reads.
    forEachKey([&](const auto& key) { all = all && settings.get(key) == key.defaultValue; });
    return all;
}

void PopupThemeSelection::resetToDefaults(core::SettingsStore& settings) {
    forEachKey([&](const auto& key) { settings.set(key, key.defaultValue); });
}

std::string PopupThemeSelection::scaleLabel(std::int64_t level) {
    switch (level) {
        case 1: return "85%";
        case 2: return "92%";
        case 4: return "110%";
        case 5: return "122%";
        // Level 3, the middle one, has no case of its own and lands here with the out-of-range
        // levels.
        default: return "100%";
    }
}

std::int64_t PopupThemeSelection::sliderLevel(double position) {
    // NaN would pass through clamp unchanged, and casting it to an integer is undefined.
    // Infinities also give the middle level, not an end.
    if (!std::isfinite(position)) return 3;
    // Clamping first keeps the cast in range: 0.2 gives 1, 2.5 gives 3 and 7.9 gives 5.
    return static_cast<std::int64_t>(std::round(std::clamp(position, 1.0, 5.0)));
}

}  // namespace app
