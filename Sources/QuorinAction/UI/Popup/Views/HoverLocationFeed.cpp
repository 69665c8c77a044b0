#include "QuorinAction/UI/Popup/Views/HoverLocationFeed.hpp"

namespace app {

HoverLocationFeed::HoverLocationFeed(const PopupHoverState& state, OnLocation onLocation, OnGlobal onGlobal) {
    // The flag first: a view told the location before it knows to follow it would ignore it.
    global_ = state.usesGlobalMouseMonitoring.subscribeWithCurrent([onGlobal = std::move(onGlobal)](bool uses) {
        if (onGlobal) onGlobal(uses);
    });
    location_ = state.location.subscribe([onLocation = std::move(onLocation)](const std::optional<core::Point>& p) {
        if (!onLocation) return;
        onLocation(p ? std::optional(QPointF(p->x, p->y)) : std::nullopt);
    });
}

}  // namespace app
