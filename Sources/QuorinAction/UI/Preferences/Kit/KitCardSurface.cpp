/*
 * Paints a rounded, bordered background whose colours are looked up at each paint, so a change of
 * appearance needs only a repaint.
 */
#include "QuorinAction/UI/Preferences/Kit/KitCardSurface.hpp"

#include <QPainter>
#include <QPainterPath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

KitCardSurface::KitCardSurface(Look look, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), appearance_(appearance) {
    // QWidget::update has several overloads; this picks the one without arguments.
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void KitCardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsDesignTokens tokens(appearance_);
    QPainterPath surface;
    surface.addRoundedRect(QRectF(rect()), look_.radius, look_.radius);
    painter.fillPath(surface, tokens.color(look_.fill));
    // Inside the edge: inset by half the line.
    const double inset = look_.borderWidth / 2;
    QPainterPath border;
    // A pen straddles its path. At width 1 and radius 16 the path moves in by 0.5 and its radius
    // drops to 15.5, keeping the line inside the widget and parallel to the fill's edge.
    border.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), look_.radius - inset,
                          look_.radius - inset);
    painter.setPen(QPen(tokens.color(look_.border), look_.borderWidth));
    painter.drawPath(border);
}

}  // namespace app
