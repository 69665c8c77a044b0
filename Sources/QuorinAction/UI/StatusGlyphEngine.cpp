#include "QuorinAction/UI/StatusGlyphEngine.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace app {

QPixmap StatusGlyphEngine::drawGlyph(const QColor& colour, qreal opacity) {
    QPixmap pixmap(glyphSize, glyphSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroked opaque, then faded: a translucent stroke's edges are blended on Qt's thread pool
    // (four threads started and waited for, 1-3 ms of the start, for the dimmed glyph the icon
    // shows first), an opaque one is written on this thread, and the fade's one rectangle too.
    QColor ink = colour;
    const qreal fade = std::clamp(opacity, 0.0, 1.0) * colour.alphaF();
    ink.setAlpha(255);
    painter.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath clip;
    clip.moveTo(28, 12);
    clip.lineTo(28, 30);
    clip.arcTo(16, 24, 12, 12, 0, -180);
    clip.lineTo(16, 10);
    clip.arcTo(16, 4, 16, 16, 180, -180);
    clip.lineTo(32, 32);
    clip.arcTo(12, 22, 20, 20, 0, -180);
    clip.lineTo(12, 16);
    painter.drawPath(clip);
    if (fade < 1) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(pixmap.rect(), QColor(0, 0, 0, qRound(fade * 255)));
    }
    return pixmap;
}

QIcon StatusGlyphEngine::icon(const QColor& colour, qreal opacity) {
    return QIcon(new StatusGlyphEngine(drawGlyph(colour, opacity)));
}

QSize StatusGlyphEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    // Never larger than the glyph, never larger than asked, the proportions kept.
    QSize actual = glyph_.size();
    if (actual.width() > size.width() || actual.height() > size.height()) actual.scale(size, Qt::KeepAspectRatio);
    return actual;
}

QPixmap StatusGlyphEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    if (glyph_.isNull() || size.isEmpty()) return {};
    const QSize actual = actualSize(size, mode, state);
    QPixmap scaled = actual == glyph_.size() ? glyph_ : glyph_.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The other modes as the style makes them for any icon (the tray shows the normal one).
    if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption option(0);
        option.palette = QGuiApplication::palette();
        scaled = QApplication::style()->generatedIconPixmap(mode, scaled, &option);
    }
    return scaled;
}

void StatusGlyphEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const auto* device = painter->device();
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
}

QList<QSize> StatusGlyphEngine::availableSizes(QIcon::Mode, QIcon::State) {
    if (glyph_.isNull()) return {};
    return {glyph_.size()};
}

}  // namespace app
