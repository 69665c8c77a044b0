#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"

// What the result card and the AI runs need beyond the popup's own ports. Main thread only.

namespace app {

class PopupPanelPort;

/// Whether the desktop is dark now, and giving the panel the matching look.
class PopupAppearancePort {
public:
    virtual ~PopupAppearancePort() = default;
    virtual bool systemIsDark() const = 0;
    virtual void applyScheme(PopupPanelPort& panel, PopupColorScheme scheme) = 0;
};

/// The popup's result delivery, as the card's buttons use it.
class CardEffectDelivery {
public:
    virtual ~CardEffectDelivery() = default;
    /// A result that closes the popup, carried out after the popup hid (no delivery context).
    virtual void handleActionResult(const core::ActionResult& result) = 0;
    /// A result that keeps the popup, with its delivery toast (no delivery context).
    virtual void handleEffect(const core::ActionResult& result) = 0;
};

/// The toast panel as an AI run uses it: the cancellable "Generating…" toast and error toasts.
class AIRunToast {
public:
    virtual ~AIRunToast() = default;
    virtual void showLoading(const std::string& message, std::optional<core::Rect> anchorFrame,
                             std::function<void()> onCancel) = 0;
    virtual void show(const core::StatusFeedback& feedback, std::optional<core::Rect> anchorFrame) = 0;
    virtual void hide() = 0;
};

}  // namespace app
