#pragma once

#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"

namespace app {

/// The popup's screens: the ones Qt knows now.
class QtPopupScreens final : public PopupScreens {
public:
    ScreenSpace screenSpace() const override;
};

}  // namespace app
