#pragma once

#include <functional>

#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"

namespace app {

/// The nine palette-row hotkeys of the session; none: nothing is grabbed.
class DesktopPaletteRows final : public PaletteRowSwitch {
public:
    explicit DesktopPaletteRows(std::function<void(bool)> setActive) : setActive_(std::move(setActive)) {}

    void setActive(bool active) override {
        if (setActive_) setActive_(active);
    }

private:
    std::function<void(bool)> setActive_;
};

}  // namespace app
