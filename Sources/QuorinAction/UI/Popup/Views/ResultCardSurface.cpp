#include "QuorinAction/UI/Popup/Views/ResultCardSurface.hpp"

#include <QAbstractButton>
#include <QLayout>
#include <QTimer>

#include <cmath>

#include "Core/Log.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardEffects.hpp"

namespace app {

namespace {

std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (const unsigned char byte : text) count += (byte & 0xC0) != 0x80;
    return count;
}

}  // namespace

ResultCardSurface::ResultCardSurface(PopupModeStore& store, std::shared_ptr<const PopupBarCallbacks> callbacks,
                                     Look look, ResultCardView::Services services, QWidget* parent)
    : PopupInsetSurface(CardLater{}, parent), store_(store), callbacks_(std::move(callbacks)), look_(std::move(look)) {
    auto first = inputs();
    shown_ = first.payload;
    card_ = new ResultCardView(std::move(first), makeCallbacks(), std::move(services), this);
    setCard(card_);
    core::Log::presentation().info("Result card shown: {} characters{}", core::pub(characters(shown_.text)),
                                   core::pub(shown_.isStreaming ? ", streaming" : ""));
    if (!shown_.isStreaming) reportCompletion();
    const auto changed = [this](const auto&) { refresh(); };
    subscriptions_.push_back(store_.resultCard.subscribe(changed));
    subscriptions_.push_back(store_.canPaste.subscribe(changed));
    subscriptions_.push_back(store_.resultCardSize.subscribe(changed));
    subscriptions_.push_back(store_.isSurfaceUserSized.subscribe(changed));
    subscriptions_.push_back(store_.isCardPinned.subscribe(changed));
}

ResultCardSurface::~ResultCardSurface() = default;

ResultCardView::Inputs ResultCardSurface::inputs() const {
    ResultCardView::Inputs in;
    if (const auto& payload = store_.resultCard.get()) in.payload = *payload;
    in.canPaste = store_.canPaste.get();
    in.maxSize = store_.resultCardSize.get();
    in.isUserSized = store_.isSurfaceUserSized.get();
    in.isPinned = store_.isCardPinned.get();
    in.effectiveTheme = look_.effectiveTheme;
    in.colorScheme = look_.colorScheme;
    return in;
}

ResultCardView::Callbacks ResultCardSurface::makeCallbacks() {
    // Every callback may end the card (and this surface with it); each reads what it needs first.
    const auto bar = callbacks_;
    ResultCardView::Callbacks c;
    c.onExit = [bar] {
        if (bar->onExitContent) bar->onExitContent();
    };
    c.onDismiss = [bar] {
        if (bar->onDismissContent) bar->onDismissContent();
    };
    const auto effect = [bar](const core::ActionResult& result) {
        if (bar->onCardEffect) bar->onCardEffect(result);
    };
    c.onPaste = [this, effect] { effect(ResultCardEffects::paste(shown_)); };
    c.onCopy = [this, effect] { effect(ResultCardEffects::copy(shown_)); };
    c.onSave = [this, effect] {
        if (auto save = ResultCardEffects::save(shown_)) effect(*save);
    };
    if (bar->onCardDrag) c.onDrag = [bar](ResultCardDragPhase phase, core::Point at) { bar->onCardDrag(phase, at); };
    if (bar->onResize) {
        c.onResize = [bar](PopupResizeEdge edge, ResultCardDragPhase phase, core::Point at) {
            bar->onResize(edge, phase, at);
        };
    }
    if (bar->onPinCard) c.onPin = [bar] { bar->onPinCard(); };
    if (bar->onFollowUp) c.onFollowUp = [bar](const std::string& text) { bar->onFollowUp(text); };
    if (bar->onCancelFollowUp) c.onCancelFollowUp = [bar] { bar->onCancelFollowUp(); };
    c.onSizeChanged = [this](core::Size) { cardSizeChanged(); };
    return c;
}

void ResultCardSurface::refresh() {
    // Leaving the card clears the store first; the card keeps its last look until it goes.
    if (!store_.resultCard.get()) return;
    const bool wasStreaming = shown_.isStreaming;
    auto next = inputs();
    shown_ = next.payload;
    card_->setInputs(std::move(next));
    if (wasStreaming && !shown_.isStreaming) {
        core::Log::presentation().info("Result card complete: {} characters", core::pub(characters(shown_.text)));
        reportCompletion();
    }
}

void ResultCardSurface::cardSizeChanged() {
    if (!card_) return;  // the card measures itself while it is being made
    const QSize wanted = sizeHint();
    if (size() != wanted) resize(wanted.expandedTo(size()));
    updateGeometry();
    // The card grew or shrank without a new payload (its preview loaded, its field appeared):
    // the panel follows. A new payload fits the panel itself.
    if (callbacks_->onCardSizeChanged) callbacks_->onCardSizeChanged();
}

void ResultCardSurface::reportCompletion() {
    // Once laid out, where the copy button sits in the panel: the log says what a user could
    // click (the desktop tests click it).
    QTimer::singleShot(0, this, [this] {
        auto* copy = card_->footerButton(ResultCardButton::copy);
        if (!copy) copy = card_->footerButton(ResultCardButton::copyFile);
        if (!copy || !copy->isVisible()) return;
        const QPoint centre = copy->mapTo(this, copy->rect().center());
        core::Log::presentation().info("Result card copy button at {},{} in the panel", core::pub(centre.x()),
                                       core::pub(centre.y()));
    });
}

}  // namespace app
