/*
 * Two self-painted settings widgets: a card that stacks blocks and a row of exclusive segments.
 * Both borrow the appearance object, work out their colours on each paint and cache none, so its
 * change signal only has to trigger a repaint. In the segment row, clicks and arrow keys go
 * through choose(), which lets setCurrent() change the state and then reports it, while a host
 * calling setCurrent() itself hears nothing back. segmentRect() serves both painting and hit
 * testing, so what is drawn is what can be clicked.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"

namespace app {

namespace {


}  // namespace

InsetGroupCard::InsetGroupCard(DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), appearance_(appearance), column_(new QVBoxLayout(this)) {
    // A layout's default margins and spacing come from the style; zeroing them lets the blocks
    // meet each other and the card's edge.
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // update() is overloaded, so qOverload<>() picks the version without arguments.
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

// The layout sits on the card, so adding the widget also makes the card its parent.
void InsetGroupCard::addContent(QWidget* content) { column_->addWidget(content); }

QColor InsetGroupCard::fill() const {
    return editorview::isDark(appearance_) ? editorview::withAlpha(Qt::white, 0.065) : editorview::withAlpha(appearance_.textColor(), 0.04);
}

QColor InsetGroupCard::stroke() const {
    return editorview::isDark(appearance_) ? editorview::withAlpha(Qt::white, 0.12) : editorview::withAlpha(appearance_.textColor(), 0.06);
}

void InsetGroupCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path. On a card 100 wide the path runs from 0.5 to 99.5, so
    // the stroke covers 0 to 100 and is not cut off at the edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(stroke(), 1));
    painter.setBrush(fill());
    painter.drawRoundedRect(shape, 10, 10);
}

SegmentedControl::SegmentedControl(QStringList titles, int current, const QString& accessibleName,
                                   DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), titles_(std::move(titles)), current_(current), appearance_(appearance) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
    // The description carries the chosen title, so setCurrent() has to renew it with each change.
    setAccessibleDescription(currentTitle());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void SegmentedControl::setCurrent(int index) {
    if (index < 0 || index >= titles_.size() || index == current_) return;
    current_ = index;
    setAccessibleDescription(currentTitle());
    update();
}

// Integer division leaves a remainder, which the last segment takes: 100 pixels for three titles
// give 33, 33 and 34. An empty list counts as one segment, which avoids dividing by zero.
QRect SegmentedControl::segmentRect(int index) const {
    const int count = std::max<int>(1, static_cast<int>(titles_.size()));
    const int width = rect().width() / count;
    return QRect(index * width, 0, index == count - 1 ? rect().width() - index * width : width, rect().height());
}

// All segments are as wide as the widest title plus 24: two titles, the wider one 40, ask for 128
// by 24.
QSize SegmentedControl::sizeHint() const {
    const QFontMetrics metrics(SettingsDesignTokens::font(12, FontWeight::medium));
    int widest = 0;
    for (const auto& title : titles_) widest = std::max(widest, metrics.horizontalAdvance(title));
    return {static_cast<int>(titles_.size()) * (widest + 24), 24};
}

void SegmentedControl::choose(int index) {
    // Repeats the guard of setCurrent(), which does not tell whether it changed anything; without
    // it `chosen` would also go out for a click on the current segment.
    if (index < 0 || index >= titles_.size() || index == current_) return;
    setCurrent(index);
    emit chosen(index);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < titles_.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) choose(i);
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    // At either end the index falls outside the list and choose() drops it, so the choice stops
    // there and does not wrap.
    if (event->key() == Qt::Key_Left) return choose(current_ - 1);
    if (event->key() == Qt::Key_Right) return choose(current_ + 1);
    QWidget::keyPressEvent(event);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    const SettingsDesignTokens tokens(appearance_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = editorview::isDark(appearance_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? editorview::withAlpha(Qt::white, 0.08) : editorview::withAlpha(Qt::black, 0.06));
    painter.drawRoundedRect(outer, 7, 7);
    painter.setFont(SettingsDesignTokens::font(12, FontWeight::medium));
    for (int i = 0; i < titles_.size(); ++i) {
        const QRectF segment = QRectF(segmentRect(i)).adjusted(2, 2, -2, -2);
        if (i == current_) {
            // The title drawn in the previous round left its pen set, which would outline this
            // fill.
            painter.setPen(Qt::NoPen);
            painter.setBrush(dark ? editorview::withAlpha(Qt::white, 0.22) : QColor(Qt::white));
            painter.drawRoundedRect(segment, 5, 5);
        }
        painter.setPen(tokens.color(i == current_ ? SettingsDesignRules::Palette::primaryText
                                                  : SettingsDesignRules::Palette::secondaryText));
        painter.drawText(segment, Qt::AlignCenter, titles_[i]);
    }
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(outer, 7, 7);
        tokens.paintFocusRing(painter, ring);
    }
}

}  // namespace app
