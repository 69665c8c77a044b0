/*
 * Holds one card at a fixed inset from its top-left corner and asks for the card's size hint plus
 * that inset on both sides. The card is moved here but not resized.
 */
#include "QuorinAction/UI/Popup/Views/PopupInsetSurface.hpp"

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

namespace app {

namespace {

constexpr int shadowInset = static_cast<int>(PopupMetrics::popupShadowInset);

}  // namespace

PopupInsetSurface::PopupInsetSurface(QWidget* card, QWidget* parent) : QWidget(parent) { setCard(card); }

void PopupInsetSurface::setCard(QWidget* card) {
    setAttribute(Qt::WA_TranslucentBackground);
    card_ = card;
    card_->setParent(this);
    card_->move(shadowInset, shadowInset);
    // Focus given to the surface lands on the card.
    setFocusProxy(card_);
}

QSize PopupInsetSurface::sizeHint() const {
    return card_ ? card_->sizeHint() + QSize(2 * shadowInset, 2 * shadowInset)
                 : QSize(2 * shadowInset, 2 * shadowInset);
}

void PopupInsetSurface::resizeEvent(QResizeEvent* event) {
    if (card_) card_->move(shadowInset, shadowInset);
    QWidget::resizeEvent(event);
}

}  // namespace app
