#pragma once

#include <optional>

#include "QuorinAction/UI/Popup/Model/XSettingsData.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"

namespace app {

class DesktopAppearance;

/// The popup's look: light or dark as the user chose for the application ("quorin.appearance"),
/// else dark when the desktop's XSETTINGS theme name says "dark", else by the kit's desktop
/// appearance (the portal, else the palette's window lightness); reduced motion when
/// XSETTINGS switch animations off, else by the appearance; no compositing manager reduces
/// transparency. XSETTINGS are read again by `refresh` (the popup calls it per showing). Main
/// thread.
class DesktopPopupLook final : public PopupDesktopLook {
public:
    explicit DesktopPopupLook(DesktopAppearance& appearance) : appearance_(appearance) { refresh(); }
    void refresh();
    /// What the rules above give for XSETTINGS (none: no settings manager) and the appearance's
    /// answers: pure, for tests.
    static bool isDark(const std::optional<XSettingsData>& settings, bool appearanceDark,
                       std::optional<bool> chosenDark = std::nullopt);
    static bool reduceMotion(const std::optional<XSettingsData>& settings, bool appearanceReduces);

    bool isDark() const override;
    bool reduceMotion() const override;
    bool reduceTransparency() const override;

private:
    DesktopAppearance& appearance_;
    std::optional<XSettingsData> settings_;
};

}  // namespace app
