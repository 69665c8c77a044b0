#pragma once

#include <functional>

#include "QuorinAction/UI/Popup/Controllers/ResultCardPorts.hpp"

namespace app {

class PopupResultDelivery;

/// The card's buttons carried out by the popup's result delivery, which the popup controller
/// makes after this object: it is looked up at each use. Main thread.
class PopupCardEffectDelivery final : public CardEffectDelivery {
public:
    /// `delivery` answers null while there is none.
    explicit PopupCardEffectDelivery(std::function<PopupResultDelivery*()> delivery) : delivery_(std::move(delivery)) {}

    void handleActionResult(const core::ActionResult& result) override;
    void handleEffect(const core::ActionResult& result) override;

private:
    void deliver(const core::ActionResult& result);

    std::function<PopupResultDelivery*()> delivery_;
};

}  // namespace app
