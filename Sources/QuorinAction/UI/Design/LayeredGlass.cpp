/*
 * Draws the glass fill and its gradient rim with the caller's painter. Both methods build their
 * outline with shape(), take their colours from the Look and the kit's rules, and restore the
 * painter's state before returning.
 */
#include "QuorinAction/UI/Design/LayeredGlass.hpp"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>

#include "QuorinAction/QuorinKit/LayeredGlassRules.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"

namespace app {

namespace {
QPainterPath shape(const QRectF& rect, double radius) {
    QPainterPath path;
    if (radius <= 0) {
        path.addRect(rect);
    } else {
        path.addRoundedRect(rect, radius, radius);
    }
    return path;
}
}  // namespace

void LayeredGlass::paintBackground(QPainter& painter, const QRectF& rect, double cornerRadius, const Look& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto path = shape(rect, cornerRadius);
    if (look.reduceTransparency) {
        QColor opaque = look.windowColor;
        // Forces full opacity even if the window colour carries an alpha of its own.
        opaque.setAlpha(255);
        painter.fillPath(path, opaque);
    } else {
        // The scrim has to come second, as it tints the material beneath it.
        painter.fillPath(path, KitTokens::color(LayeredGlassRules::material(look.scheme)));
        painter.fillPath(path, KitTokens::color(LayeredGlassRules::scrim(look.scheme)));
    }
    painter.restore();
}

void LayeredGlass::paintBorder(QPainter& painter, const QRectF& rect, double cornerRadius, const Look& look) {
    const auto stops = LayeredGlassRules::rimStops(
        look.scheme, look.reduceTransparency,
        {look.primaryColor.redF(), look.primaryColor.greenF(), look.primaryColor.blueF(), 1});
    // Runs straight down, so the first stop colours the top of the rim and the last one the
    // bottom.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    for (std::size_t index = 0; index < stops.size(); ++index) {
        // Spreads the stops evenly: three land at 0, 0.5 and 1. A single stop goes to 0, which
        // avoids dividing by zero.
        gradient.setColorAt(stops.size() == 1 ? 0 : static_cast<double>(index) / static_cast<double>(stops.size() - 1),
                            KitTokens::color(stops[index]));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QBrush(gradient), LayeredGlassRules::rimWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The line is centred on the outline, as the design strokes it.
    painter.drawPath(shape(rect, cornerRadius));
    painter.restore();
}

}  // namespace app
