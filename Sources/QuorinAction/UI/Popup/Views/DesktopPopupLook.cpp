#include "QuorinAction/UI/Popup/Views/DesktopPopupLook.hpp"

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"

namespace app {

bool DesktopPopupLook::isDark() const { return appearance_.effectiveScheme() == ColorScheme::dark; }

bool DesktopPopupLook::reduceMotion() const { return appearance_.reduceMotion(); }

bool DesktopPopupLook::reduceTransparency() const { return appearance_.reduceTransparency(); }

}  // namespace app
