/*
 * Answers each request by calling currentScreenSpace again, keeping no copy.
 */
#include "QuorinAction/UI/Popup/Views/Adapters/QtPopupScreens.hpp"

#include "QuorinAction/UI/Popup/Views/QtScreenSpace.hpp"

namespace app {

ScreenSpace QtPopupScreens::screenSpace() const { return currentScreenSpace(); }

}  // namespace app
