/*
 * Draws a fixed-size chevron button whose colours are read again from the appearance in each
 * paint.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsChevronButton.hpp"

#include <QPainter>
#include <QPainterPath>

#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

SettingsChevronButton::SettingsChevronButton(DesktopAppearance& appearance, QWidget* parent)
    : QAbstractButton(parent), appearance_(appearance) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(18, 18);
}

void SettingsChevronButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dimmed while disabled, as the kit's buttons are.
    if (!isEnabled()) painter.setOpacity(0.4);
    const SettingsDesignTokens tokens(appearance_);
    // The margins leave a box of 8 x 10 in the 18 x 18 widget; paintGlyph takes another 0.9 off
    // each side for its line.
    paintGlyph(painter, QRectF(rect()).adjusted(5, 4, -5, -4), KitGlyph::chevronRight,
               tokens.color(QuorinSettingsMetrics::textTertiary), 1.8);
    if (hasFocus()) {
        QPainterPath ring;
        // One pixel in, because the ring's 2-pixel line is centred on this path and would
        // otherwise be clipped.
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        tokens.paintFocusRing(painter, ring);
    }
}

}  // namespace app
