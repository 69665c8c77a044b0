/*
 * Paints a rounded glass panel from the live appearance: each paint builds a fresh
 * LayeredGlass::Look, so a change of appearance only has to schedule a repaint.
 */
#include "QuorinAction/UI/Design/GlassSurface.hpp"

#include <QPainter>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/LayeredGlass.hpp"

namespace app {

GlassSurface::GlassSurface(DesktopAppearance& appearance, double cornerRadius, QWidget* parent)
    : QWidget(parent), appearance_(appearance), cornerRadius_(cornerRadius) {
    // Lets what lies behind show through at the corners outside the rounded outline.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void GlassSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const LayeredGlass::Look look{appearance_.effectiveScheme(), appearance_.reduceTransparency(),
                                  appearance_.windowColor(), appearance_.textColor()};
    // Half a pixel in, so the 1 px rim lands on whole pixels inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    LayeredGlass::paintBackground(painter, area, cornerRadius_, look);
    // Drawn second, since the fill would cover the inner half of the rim.
    LayeredGlass::paintBorder(painter, area, cornerRadius_, look);
}

}  // namespace app
