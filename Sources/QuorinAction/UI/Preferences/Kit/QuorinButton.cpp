/*
 * Paints a capsule push button whose look is worked out on every paint from the size class, the
 * tint, any forced prominence and the widget's state. The setters store a value and ask for a
 * repaint, and for a new layout where the size depends on it. The size hint adds the same focus
 * margin that painting takes off again, so the two must change together. The appearance is held by
 * reference and must outlive the button.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlShape.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

constexpr double kButtonFocusMargin = 3;

QSizeF buttonPadding(bool prominent) { return prominent ? QSizeF(14, 6) : QSizeF(10, 4); }

}  // namespace

QuorinButton::QuorinButton(const QString& text, ControlSize size, DesktopAppearance& appearance,
                           QWidget* parent)
    : QAbstractButton(parent), size_(size), appearance_(appearance) {
    setText(text);
    setFont(SettingsDesignTokens::font(12, FontWeight::semibold));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

// An empty optional brings the accent back. The tint shows only while the button is prominent, and
// the size does not depend on it, so a repaint is enough.
void QuorinButton::setTint(std::optional<SettingsColor> tint) {
    tint_ = tint;
    update();
}

void QuorinButton::setProminent(bool prominent) {
    prominent_ = prominent;
    // Padding follows prominence, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

// A value once set wins over the size, false included: a regular button given false turns neutral.
bool QuorinButton::isProminent() const { return prominent_.value_or(!isNeutral(size_)); }

double QuorinButton::drawnOpacity() const {
    if (!isEnabled()) return 0.4;
    return isDown() ? 0.75 : 1.0;
}

QSize QuorinButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QSizeF padding = buttonPadding(isProminent());
    // A text 40.3 wide on a prominent button gives 41 + 28 + 6 = 75.
    const double width =
        std::ceil(metrics.horizontalAdvance(text())) + 2 * padding.width() + 2 * kButtonFocusMargin;
    const double height = std::ceil(metrics.height()) + 2 * padding.height() + 2 * kButtonFocusMargin;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void QuorinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsDesignTokens tokens(appearance_);
    const QRectF shape = QRectF(rect()).adjusted(kButtonFocusMargin, kButtonFocusMargin, -kButtonFocusMargin,
                                                 -kButtonFocusMargin);
    const QPainterPath capsule = SettingsControlShape::path(shape, SettingsControlShape::Form::capsule);
    painter.save();
    painter.setOpacity(drawnOpacity());
    const bool prominent = isProminent();
    painter.fillPath(capsule, prominent ? (tint_ ? tokens.color(*tint_) : tokens.accent())
                                        : tokens.color(QuorinSettingsMetrics::neutralButtonFill));
    painter.setPen(prominent ? QColor(Qt::white) : tokens.color(QuorinSettingsMetrics::textPrimary));
    painter.setFont(font());
    painter.drawText(shape, Qt::AlignCenter | Qt::TextSingleLine, text());
    // Ends the dimming, so the focus ring is drawn at full opacity.
    painter.restore();
    if (hasFocus()) tokens.paintCapsuleFocusRing(painter, shape);
}

}  // namespace app
