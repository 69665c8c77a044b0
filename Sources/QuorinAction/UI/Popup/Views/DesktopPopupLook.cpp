/*
 * Decides the popup's look by asking several sources in turn and taking the first that has an
 * answer. XSETTINGS come from the copy stored by refresh, while the appearance is asked on every
 * call, so changed XSETTINGS count only after another refresh.
 */
#include "QuorinAction/UI/Popup/Views/DesktopPopupLook.hpp"

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Views/XSettingsReader.hpp"

namespace app {

void DesktopPopupLook::refresh() { settings_ = XSettingsReader::read(); }

bool DesktopPopupLook::isDark(const std::optional<XSettingsData>& settings, bool appearanceDark,
                              std::optional<bool> chosenDark) {
    if (chosenDark) return *chosenDark;
    if (settings) {
        // Settings can exist and still have no answer; the appearance then decides.
        if (const auto dark = settings->prefersDark()) return *dark;
    }
    return appearanceDark;
}

bool DesktopPopupLook::reduceMotion(const std::optional<XSettingsData>& settings, bool appearanceReduces) {
    if (settings) {
        if (const auto reduces = settings->reducesMotion()) return *reduces;
    }
    return appearanceReduces;
}

bool DesktopPopupLook::isDark() const {
    const auto chosen = appearance_.forcedScheme();
    // A forced light scheme is passed as false, not as nullopt, so it still overrides a dark
    // theme.
    return isDark(settings_, appearance_.desktopScheme() == ColorScheme::dark,
                  chosen ? std::optional(*chosen == ColorScheme::dark) : std::nullopt);
}

bool DesktopPopupLook::reduceMotion() const { return reduceMotion(settings_, appearance_.reduceMotion()); }

bool DesktopPopupLook::reduceTransparency() const { return appearance_.reduceTransparency(); }

}  // namespace app
