#pragma once

#include <functional>
#include <memory>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPanelPort.hpp"

namespace app {

/// The one tooltip panel of the bar and the sub-bar: lays the tooltip out, places it beside its
/// button off the popup's other surfaces, and fades it out. The last call wins. Main thread only.
class TooltipPanelController final : public PopupTooltipControlling {
public:
    static constexpr double fadeInSeconds = 0.12;
    static constexpr double fadeOutSeconds = 0.08;

    /// `pointerLocation` answers the pointer's screen location when a request names none.
    TooltipPanelController(std::shared_ptr<TooltipPanelPort> panel, std::shared_ptr<PopupScreens> screens,
                           std::function<core::Point()> pointerLocation);
    ~TooltipPanelController() override;
    TooltipPanelController(const TooltipPanelController&) = delete;
    TooltipPanelController& operator=(const TooltipPanelController&) = delete;

    /// From a successful show until the next hide.
    bool isShowing() const { return isShowing_; }

    void show(const TooltipRequest& request) override;
    void hide() override;

private:
    std::shared_ptr<TooltipPanelPort> panel_;
    std::shared_ptr<PopupScreens> screens_;
    std::function<core::Point()> pointerLocation_;
    bool isShowing_ = false;
    // Lets a fade's completion that outlives the controller find that out.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
