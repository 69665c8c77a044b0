#pragma once

#include <functional>

#include "QuorinAction/UI/Popup/Controllers/ResultCardPorts.hpp"

namespace app {

/// The desktop's darkness and where the panel's scheme goes, as two functions: the drawn panel
/// has no appearance of its own, its surfaces read the scheme when they are built. Main thread.
class PopupSchemeAppearance final : public PopupAppearancePort {
public:
    PopupSchemeAppearance(std::function<bool()> systemIsDark, std::function<void(PopupColorScheme)> apply)
        : systemIsDark_(std::move(systemIsDark)), apply_(std::move(apply)) {}

    bool systemIsDark() const override { return systemIsDark_ && systemIsDark_(); }
    void applyScheme(PopupPanelPort& panel, PopupColorScheme scheme) override;

private:
    std::function<bool()> systemIsDark_;
    std::function<void(PopupColorScheme)> apply_;
};

}  // namespace app
