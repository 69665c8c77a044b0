#include "QuorinAction/UI/Popup/Controllers/PopupCardEffectDelivery.hpp"

#include "Core/Log.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupResultDelivery.hpp"

namespace app {

// A card button's result has no delivery context of its own: the card shows what it holds, so
// the delivery's own rules (paste target, toasts) apply as for a result without one. Whether the
// popup hides first is the card controller's choice, made before either call.
void PopupCardEffectDelivery::handleActionResult(const core::ActionResult& result) { deliver(result); }

void PopupCardEffectDelivery::handleEffect(const core::ActionResult& result) { deliver(result); }

void PopupCardEffectDelivery::deliver(const core::ActionResult& result) {
    auto* delivery = delivery_ ? delivery_() : nullptr;
    if (!delivery) {
        core::Log::presentation().error("A card button's result was dropped: the popup has no result delivery");
        return;
    }
    delivery->handleActionResult(result, std::nullopt, false);
}

}  // namespace app
