#pragma once

#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"

namespace app {

class DesktopAppearance;

/// The popup's look from the kit's desktop appearance: its effective scheme (the user's forced
/// one, else the desktop's), its reduce-motion setting, and no compositing manager as reduced
/// transparency. Main thread.
class DesktopPopupLook final : public PopupDesktopLook {
public:
    explicit DesktopPopupLook(DesktopAppearance& appearance) : appearance_(appearance) {}
    bool isDark() const override;
    bool reduceMotion() const override;
    bool reduceTransparency() const override;

private:
    DesktopAppearance& appearance_;
};

}  // namespace app
