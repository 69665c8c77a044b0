#pragma once

#include <concepts>
#include <memory>

#include "QuorinAction/UI/Popup/Controllers/PopupControlling.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPresenting.hpp"

namespace app {

/// The one popup window controller of the process, seen through both of its interfaces: the
/// shell presents selections through `presenting`, the hotkeys drive it through `controlling`
/// and hold it weakly. Both point into one object, which the slot keeps alive. Empty while the
/// build has no popup.
struct PopupSlot {
    std::shared_ptr<PopupPresenting> presenting;
    std::shared_ptr<PopupControlling> controlling;

    PopupSlot() = default;

    template <class Popup>
        requires std::derived_from<Popup, PopupPresenting> && std::derived_from<Popup, PopupControlling>
    explicit PopupSlot(const std::shared_ptr<Popup>& popup) : presenting(popup), controlling(popup) {}

    explicit operator bool() const { return presenting != nullptr; }
};

}  // namespace app
