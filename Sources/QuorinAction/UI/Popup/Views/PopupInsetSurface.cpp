#include "QuorinAction/UI/Popup/Views/PopupInsetSurface.hpp"

#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

namespace app {

namespace {

constexpr int inset = static_cast<int>(PopupMetrics::popupShadowInset);

}  // namespace

PopupInsetSurface::PopupInsetSurface(QWidget* card, QWidget* parent) : QWidget(parent) { setCard(card); }

void PopupInsetSurface::setCard(QWidget* card) {
    setAttribute(Qt::WA_TranslucentBackground);
    card_ = card;
    card_->setParent(this);
    card_->move(inset, inset);
    setFocusProxy(card_);
}

QSize PopupInsetSurface::sizeHint() const {
    return card_ ? card_->sizeHint() + QSize(2 * inset, 2 * inset) : QSize(2 * inset, 2 * inset);
}

void PopupInsetSurface::resizeEvent(QResizeEvent* event) {
    if (card_) card_->move(inset, inset);
    QWidget::resizeEvent(event);
}

}  // namespace app
