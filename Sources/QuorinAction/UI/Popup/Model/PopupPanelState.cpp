/*
 * Keeps the chosen screen and its work area in step: both are set together, and an index outside
 * the list clears both, so the frame rule then has no area to clamp to.
 */
#include "QuorinAction/UI/Popup/Model/PopupPanelState.hpp"

#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

void PopupPanelState::endUserDrag(const core::Rect& frame, const ScreenSpace& screens) {
    endUserDrag();
    setScreen(screens, screens.screenAtLogical(rect::center(frame)));
}

void PopupPanelState::setScreen(const ScreenSpace& screens, std::optional<std::size_t> index) {
    if (index && *index >= screens.screens().size()) index.reset();
    screen = index;
    workArea = index ? std::optional<core::Rect>(screens.workArea(index)) : std::nullopt;
}

}  // namespace app
