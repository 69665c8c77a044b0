/*
 * Sizes and paints a footer button from a label and an optional key hint. sizeHint and paintEvent
 * measure with the same fonts, padding and spacing, so a change to one must be matched in the
 * other or the text no longer fits. The enter and leave handlers keep the hover flag that picks
 * the fill, and request the repaint that shows it.
 */
#include "QuorinAction/UI/Popup/Views/CardFooterButton.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace app {

namespace {

QFont labelFont(bool primary) { return QtTextMeasurer::font({11.5, primary ? 600 : 500, false, 0}); }
QFont hintFont() { return QtTextMeasurer::font({11, 600, false, 0}); }
constexpr double buttonHorizontalPadding = 10;
constexpr double buttonVerticalPadding = 5;
constexpr double spacing = 4;

QColor withAlpha(QColor color, double alpha) {
    // Replaces the alpha rather than scaling it, so an accent that is already translucent is still
    // painted at 0.85 or 1.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace

CardFooterButton::CardFooterButton(const QString& label, const QString& hint, Look look, QWidget* parent)
    : QAbstractButton(parent), hint_(hint), look_(look) {
    setText(label);
    setAttribute(Qt::WA_Hover);
}

QSize CardFooterButton::sizeHint() const {
    const double labelWidth = QFontMetricsF(labelFont(look_.primary)).horizontalAdvance(text());
    // An empty hint takes no room, not even the spacing before it.
    const double hintWidth = hint_.isEmpty() ? 0 : spacing + QFontMetricsF(hintFont()).horizontalAdvance(hint_);
    const double height = QFontMetricsF(labelFont(look_.primary)).height() + 2 * buttonVerticalPadding;
    // Rounded up so that fractions do not cut the text: a label of 40.3 and a hint of 12.5 give
    // 40.3 + 4 + 12.5 + 20 = 76.8, hence 77.
    return {static_cast<int>(std::ceil(labelWidth + hintWidth + 2 * buttonHorizontalPadding)),
            static_cast<int>(std::ceil(height))};
}

void CardFooterButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CardFooterButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CardFooterButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the outline inside the widget, whose edge would otherwise cut off
    // its outer half.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QColor base = look_.dark ? Qt::white : Qt::black;
    if (look_.primary) {
        painter.fillPath(shape, withAlpha(look_.accent, hovered_ ? 0.85 : 1));
        painter.setPen(QPen(withAlpha(Qt::white, 0.2), 0.5));
    } else {
        // Hovering makes this fill more opaque, whereas it makes the primary one less so.
        const double fill = look_.dark ? (hovered_ ? 0.18 : 0.12) : (hovered_ ? 0.12 : 0.07);
        painter.fillPath(shape, withAlpha(base, fill));
        painter.setPen(QPen(look_.dark ? withAlpha(Qt::white, 0.14) : withAlpha(Qt::black, 0.08), 0.5));
    }
    painter.drawPath(shape);

    const QFont font = labelFont(look_.primary);
    painter.setFont(font);
    painter.setPen(look_.primary ? QColor(Qt::white) : look_.label);
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(text());
    const QRectF inner = QRectF(rect()).adjusted(buttonHorizontalPadding, 0, -buttonHorizontalPadding, 0);
    // The spare pixel keeps rounding from clipping the end of the label.
    painter.drawText(QRectF(inner.left(), 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!hint_.isEmpty()) {
        painter.setFont(hintFont());
        painter.setPen(look_.primary ? withAlpha(Qt::white, 0.9) : look_.hint);
        // The hint follows the measured label: one 40 wide puts it at 10 + 40 + 4 = 54.
        painter.drawText(QRectF(inner.left() + labelWidth + spacing, 0, inner.width(), height()),
                         Qt::AlignVCenter | Qt::AlignLeft, hint_);
    }
}

}  // namespace app
