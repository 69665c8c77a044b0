/*
 * Passes the scheme to the stored function, if set; the panel is unused.
 */
#include "QuorinAction/UI/Popup/Controllers/PopupSchemeAppearance.hpp"

namespace app {

void PopupSchemeAppearance::applyScheme(PopupPanelPort&, PopupColorScheme scheme) {
    if (apply_) apply_(scheme);
}

}  // namespace app
