/*
 * Shows and hides one tooltip panel through its port. show lays the text out, finds the screen
 * bounds for the target, places the tooltip and brings the panel up; hide fades it out and takes
 * it off screen when the fade ends. isShowing_ settles the race between the two: a show during a
 * fade sets it, and the fade's completion then leaves the panel alone.
 */
#include "QuorinAction/UI/Popup/Controllers/TooltipPanelController.hpp"

#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"
#include "QuorinAction/UI/Popup/Model/TooltipPlacer.hpp"

namespace app {

TooltipPanelController::TooltipPanelController(std::shared_ptr<TooltipPanelPort> panel,
                                               std::shared_ptr<PopupScreens> screens,
                                               std::function<core::Point()> pointerLocation)
    : panel_(std::move(panel)), screens_(std::move(screens)), pointerLocation_(std::move(pointerLocation)) {}

TooltipPanelController::~TooltipPanelController() = default;

void TooltipPanelController::show(const TooltipRequest& request) {
    if (request.text.empty() || rect::isEmpty(request.targetScreenFrame)) {
        hide();
        return;
    }
    const auto size = panel_->layout({request.text, request.effectiveTheme, request.isDark,
                                      TooltipPlacer::textWidthLimit(request.maxWidth)});
    // A view that measures empty leaves the panel as it was.
    if (!(size.width > 0) || !(size.height > 0)) return;
    const auto bounds = TooltipPlacer::screenBounds(request.targetScreenFrame, screens_->screenSpace());
    const auto pointer = request.cursorLocation ? request.cursorLocation
                         : pointerLocation_      ? std::optional(pointerLocation_())
                                                 : std::nullopt;
    const auto placement =
        TooltipPlacer::place(request.targetScreenFrame, size, bounds, request.avoidanceRects, pointer);
    panel_->setFrame(TooltipPlacer::panelFrame(placement));
    isShowing_ = true;
    if (panel_->alpha() < 1) {
        // A fade-out was under way: come back from transparent.
        panel_->setAlpha(0);
        panel_->orderFront();
        panel_->animateAlpha(1, fadeInSeconds, {});
    } else if (!panel_->isVisible()) {
        panel_->orderFront();
    }
}

void TooltipPanelController::hide() {
    // A second hide during a fade still passes, as the panel stays visible until the fade
    // completes, and starts the fade anew.
    if (!isShowing_ && !panel_->isVisible()) return;
    isShowing_ = false;
    panel_->animateAlpha(0, fadeOutSeconds, [alive = std::weak_ptr<char>(alive_), this] {
        // A show that came in meanwhile keeps the panel up.
        if (!alive.lock() || isShowing_ || panel_->alpha() != 0) return;
        panel_->orderOut();
        // Restored off screen, so that the next show finds full alpha and appears at once, without
        // the fade-in.
        panel_->setAlpha(1);
    });
}

}  // namespace app
