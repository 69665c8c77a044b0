#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Views/PopupInsetSurface.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardView.hpp"

namespace app {

class PopupModeStore;

/// The result card as the popup panel hosts it: the card inside the panel's shadow margin,
/// built from the mode store's card fields and kept up to date as they change (a streamed
/// answer grows in place, the card's own state stays). Its buttons, gestures and follow-up go
/// to the controller's callbacks. Main thread; made per entry into the card, deleted on leaving.
class ResultCardSurface final : public PopupInsetSurface {
    Q_OBJECT

public:
    struct Look {
        std::string effectiveTheme;
        PopupColorScheme colorScheme = PopupColorScheme::light;
    };

    /// `store` outlives the surface (the controller's); the store must hold a card.
    ResultCardSurface(PopupModeStore& store, std::shared_ptr<const PopupBarCallbacks> callbacks, Look look,
                      ResultCardView::Services services, QWidget* parent = nullptr);
    ~ResultCardSurface() override;

    ResultCardView& card() const { return *card_; }

private:
    ResultCardView::Inputs inputs() const;
    ResultCardView::Callbacks makeCallbacks();
    void refresh();
    void cardSizeChanged();
    void reportCompletion();

    PopupModeStore& store_;
    std::shared_ptr<const PopupBarCallbacks> callbacks_;
    Look look_;
    /// The payload on screen: the buttons act on what the user sees.
    ResultCardPayload shown_;
    ResultCardView* card_ = nullptr;
    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
