// The desktop of a bar shown on a real server, as the application's: titles and icons as the
// actions give them, a light look whose transparency follows the compositing manager.
#pragma once

#include <string>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"

namespace testsupport {

class TitlePresenter final : public core::ActionPresenting {
public:
    std::string displayTitle(const core::Action& a) const override { return a.title(); }
    core::ActionIcon popupIcon(const core::Action& a) const override { return a.icon(); }
};

class LayerLook final : public app::PopupDesktopLook {
public:
    explicit LayerLook(const app::WindowLayer& layer) : layer_(layer) {}
    bool isDark() const override { return false; }
    bool reduceMotion() const override { return false; }
    bool reduceTransparency() const override { return !layer_.compositorPresent().get(); }

private:
    const app::WindowLayer& layer_;
};

}  // namespace testsupport
