#pragma once

#include <functional>

namespace app {

/// What the desktop says about the popup's look: whether it is dark, whether motion is to be
/// reduced, and whether translucency can be drawn (no compositing manager reduces it).
class PopupDesktopLook {
public:
    virtual ~PopupDesktopLook() = default;
    virtual bool isDark() const = 0;
    virtual bool reduceMotion() const = 0;
    virtual bool reduceTransparency() const = 0;
};

}  // namespace app
