/*
 * Builds the outline of a small control and fills or strokes it. Both paint methods get their
 * geometry from path, so fill and border follow the same form, and the glass variants forward to
 * them. The painter is saved and restored around the drawing, so the caller's pen, brush and hints
 * survive the call.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsControlShape.hpp"

#include <QPainterPath>
#include <algorithm>

#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

constexpr double kControlBorderWidth = 0.5;

}  // namespace

// Both forms work from the shorter side: a 40 x 26 rectangle gives a circle 26 across, centred
// with 7 pixels free at left and right, or a capsule with corner radius 13.
QPainterPath SettingsControlShape::path(const QRectF& rect, Form form) {
    QPainterPath shape;
    if (form == Form::circle) {
        const double side = std::min(rect.width(), rect.height());
        shape.addEllipse(QRectF(0, 0, side, side).translated(rect.center() - QPointF(side / 2, side / 2)));
    } else {
        const double radius = std::min(rect.width(), rect.height()) / 2;
        shape.addRoundedRect(rect, radius, radius);
    }
    return shape;
}

void SettingsControlShape::paintBackground(QPainter& painter, const QRectF& rect, Form form,
                                           const std::optional<QColor>& tint,
                                           const SettingsDesignTokens& tokens) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path(rect, form),
                     tint.value_or(tokens.color(SettingsDesignTokens::Palette::navPillBackground)));
    painter.restore();
}

void SettingsControlShape::paintBorder(QPainter& painter, const QRectF& rect, Form form,
                                       const std::optional<QColor>& tint,
                                       const SettingsDesignTokens& tokens) {
    QColor line = tokens.color(SettingsDesignTokens::Palette::navPillBorder);
    if (tint) {
        line = *tint;
        // Replaces the tint's own alpha, so even a translucent tint gets a border at 0.3.
        line.setAlphaF(0.3f);
    }
    // Inside the edge: inset by half the line, so the border never grows the shape.
    const double inset = kControlBorderWidth / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, kControlBorderWidth));
    painter.setBrush(Qt::NoBrush);
    // With 0.25 taken off each side, the 0.5 line ends on the outer edge of rect.
    painter.drawPath(path(rect.adjusted(inset, inset, -inset, -inset), form));
    painter.restore();
}

void SettingsControlShape::paintGlassBackground(QPainter& painter, const QRectF& rect, Form form,
                                                const std::optional<QColor>& tint, bool,
                                                const SettingsDesignTokens& tokens) {
    paintBackground(painter, rect, form, tint, tokens);
}

void SettingsControlShape::paintGlassBorder(QPainter& painter, const QRectF& rect, Form form,
                                            const std::optional<QColor>& tint, bool,
                                            const SettingsDesignTokens& tokens) {
    paintBorder(painter, rect, form, tint, tokens);
}

}  // namespace app
