/*
 * Turns the appearance's scheme and system colours into Qt colours and fonts, and draws the kit's
 * shared details: focus rings, soft shadows, tinted symbols and line glyphs. A
 * SettingsDesignTokens object copies the scheme, accent and window colour when constructed, and
 * its colour lookups resolve against that copy. The free functions take finished colours and need
 * no tokens object.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

#include <QApplication>
#include <QPainter>
#include <cmath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

namespace app {

namespace {

KitColor kitColorOf(const QColor& color) {
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

}  // namespace

SettingsDesignTokens::SettingsDesignTokens(const DesktopAppearance& appearance)
    : scheme_(appearance.effectiveScheme()),
      system_{kitColorOf(appearance.controlAccent()), kitColorOf(appearance.windowColor())} {}

QColor SettingsDesignTokens::color(const SettingsColor& color) const {
    return KitTokens::color(resolve(color, scheme_, system_));
}

QColor SettingsDesignTokens::accent() const { return KitTokens::color(system_.accent); }

QFont SettingsDesignTokens::font(double pixelSize, std::optional<FontWeight> weight) {
    return KitTokens::font(FontToken{pixelSize, weight});
}

void SettingsDesignTokens::paintFocusRing(QPainter& painter, const QPainterPath& shape) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = accent();
    ring.setAlphaF(0.8f);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void SettingsDesignTokens::paintCapsuleFocusRing(QPainter& painter, const QRectF& capsule) const {
    // A capsule 26 high gets a ring path 30 high with radius 15; half of the 2-pixel line falls
    // inwards, leaving a gap of 1 pixel.
    const QRectF around = capsule.adjusted(-2, -2, 2, 2);
    QPainterPath ring;
    ring.addRoundedRect(around, around.height() / 2, around.height() / 2);
    paintFocusRing(painter, ring);
}

void paintSoftShadow(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color,
                     double blur, QPointF offset) {
    // One layer for every 2 pixels of blur, and at least one so the divisions below are never by
    // zero: blur 6 gives 3.
    const int steps = std::max(1, static_cast<int>(std::ceil(blur / 2)));
    QColor layer = color;
    // Each layer gets an equal share of the alpha, 0.24 over 3 layers being 0.08, and the overlap
    // builds up the strength towards the middle.
    layer.setAlphaF(color.alphaF() / static_cast<float>(steps));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int step = steps; step >= 1; --step) {
        // For blur 6 the layers grow by 3, 2 and 1 pixels, so the shadow reaches half the blur
        // beyond the shape.
        const double grow = blur * step / steps / 2;
        QPainterPath path;
        path.addRoundedRect(shape.translated(offset).adjusted(-grow, -grow, grow, grow), cornerRadius + grow,
                            cornerRadius + grow);
        painter.fillPath(path, layer);
    }
    painter.restore();
}

}  // namespace app

namespace app {

void paintTintedSymbol(QPainter& painter, const QRectF& box, std::string_view symbol, const QColor& color) {
    if (box.isEmpty()) return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rendered at device resolution: a 12-pixel box at ratio 2 gives 24 x 24. The lower bound
    // keeps a tiny box from rounding to an empty image.
    const QSize pixels = (box.size() * ratio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn.
        QPainter iconPainter(&image);
        SymbolIcons::icon(symbol).paint(&iconPainter, image.rect());
        // SourceIn keeps the icon's alpha and replaces its colours with the fill.
        iconPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        iconPainter.fillRect(image.rect(), color);
    }
    // Set only after painting, so the icon was drawn in raw pixels while drawImage now sees the
    // logical size.
    image.setDevicePixelRatio(ratio);
    painter.drawImage(box.topLeft(), image);
}

void paintGlyph(QPainter& painter, const QRectF& box, KitGlyph glyph, const QColor& color, double lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF r = box.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const QPointF c = r.center();
    switch (glyph) {
        case KitGlyph::chevronRight: {
            const double half = r.height() / 2;
            // The chevron is half / 2 wide, so starting half / 4 left of the centre puts it in the
            // middle: with half 4 it runs from 1 left to 1 right.
            const double x = c.x() - half / 4;
            painter.drawPolyline(QPolygonF(
                {QPointF(x, c.y() - half), QPointF(x + half / 2, c.y()), QPointF(x, c.y() + half)}));
            break;
        }
        case KitGlyph::chevronUpDown: {
            const double w = r.width() / 2;
            const double h = r.height() * 0.22;
            painter.drawPolyline(QPolygonF(
                {QPointF(c.x() - w, r.top() + h), QPointF(c.x(), r.top()), QPointF(c.x() + w, r.top() + h)}));
            painter.drawPolyline(QPolygonF({QPointF(c.x() - w, r.bottom() - h), QPointF(c.x(), r.bottom()),
                                            QPointF(c.x() + w, r.bottom() - h)}));
            break;
        }
        case KitGlyph::xmark:
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomLeft());
            break;
    }
    painter.restore();
}

}  // namespace app
