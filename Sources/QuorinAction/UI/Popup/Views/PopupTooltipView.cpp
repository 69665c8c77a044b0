/*
 * Draws a tooltip bubble and works out the size it needs. Setting the content stores the text,
 * theme name, darkness and width limit, then asks for both a new layout and a repaint. The size
 * hint and the painting build the same font and use the same paddings, so a bubble given its
 * hinted size has room for its text. A bubble made smaller elides the text instead. Empty text
 * gives a zero size and paints nothing.
 */
#include "QuorinAction/UI/Popup/Views/PopupTooltipView.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace app {

namespace {

constexpr double tooltipFontSize = 11;
constexpr int tooltipWeight = 500;
constexpr double tooltipHorizontalPadding = 7;
constexpr double tooltipVerticalPadding = 3;
constexpr double tooltipRadius = 5;
// The bubble sits this far inside the widget's edges, which the window's margin leaves for the
// shadow; the shadow itself is drawn outside the bubble.
constexpr double tooltipShadowRoom = 0;

}  // namespace

PopupTooltipView::PopupTooltipView(QWidget* parent) : QWidget(parent) {
    // Leaves the corners outside the rounded shape see-through instead of filled with a
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopupTooltipView::setContent(std::string text, std::string effectiveTheme, bool isDark,
                                  std::optional<double> maxWidth) {
    text_ = std::move(text);
    effectiveTheme_ = std::move(effectiveTheme);
    isDark_ = isDark;
    maxWidth_ = maxWidth;
    // The size hint depends on the text and the limit, so the layout has to ask for it again; the
    // repaint below also covers a change of colours alone.
    updateGeometry();
    update();
}

QSize PopupTooltipView::sizeHint() const {
    if (text_.empty()) return {0, 0};
    const QFontMetricsF metrics(QtTextMeasurer::font({tooltipFontSize, tooltipWeight}));
    double width = metrics.horizontalAdvance(QString::fromStdString(text_));
    // The limit applies to the text and not the bubble: text 180 wide with a limit of 100 gives
    // 100 + 2 * 7 = 114.
    if (maxWidth_) width = std::min(width, *maxWidth_);
    // Rounded up, since rounding down could leave the text area narrower than the text and cut its
    // end.
    return {static_cast<int>(std::ceil(width + 2 * tooltipHorizontalPadding + 2 * tooltipShadowRoom)),
            static_cast<int>(std::ceil(metrics.height() + 2 * tooltipVerticalPadding + 2 * tooltipShadowRoom))};
}

void PopupTooltipView::paintEvent(QPaintEvent*) {
    if (text_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = QRectF(rect()).adjusted(tooltipShadowRoom, tooltipShadowRoom, -tooltipShadowRoom, -tooltipShadowRoom);
    QPainterPath path;
    path.addRoundedRect(bubble, tooltipRadius, tooltipRadius);
    // A soft shadow one and a half pixels down, then the surface and its border.
    QPainterPath shadow;
    shadow.addRoundedRect(bubble.translated(0, 1.5), tooltipRadius, tooltipRadius);
    painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.2f * 0.5f));
    QColor background = isDark_ ? QColor::fromRgbF(0.12f, 0.12f, 0.12f) : QColor(Qt::white);
    background.setAlphaF(0.95f);
    painter.fillPath(path, background);
    painter.setPen(QPen(isDark_ ? QColor::fromRgbF(1, 1, 1, 0.15f) : QColor::fromRgbF(0, 0, 0, 0.12f), 0.5));
    painter.drawPath(path);
    painter.setFont(QtTextMeasurer::font({tooltipFontSize, tooltipWeight}));
    painter.setPen(isDark_ ? QColor::fromRgbF(1, 1, 1, 0.92f) : QColor::fromRgbF(0, 0, 0, 0.85f));
    const QRectF textRect = bubble.adjusted(tooltipHorizontalPadding, tooltipVerticalPadding,
                                            -tooltipHorizontalPadding, -tooltipVerticalPadding);
    // The half pixel of slack keeps text that just fits from being elided over a fractional
    // difference in width.
    const QString elided = QFontMetricsF(painter.font())
                               .elidedText(QString::fromStdString(text_), Qt::ElideRight, textRect.width() + 0.5);
    painter.drawText(textRect, Qt::AlignCenter, elided);
}

}  // namespace app
