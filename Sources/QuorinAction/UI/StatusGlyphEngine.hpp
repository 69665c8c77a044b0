#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>

namespace app {

/// The tray glyph (a paperclip-like loop) and the icon engine that shows it. The engine draws
/// the one prepared image at the size asked for, scaled as Qt's own engine for a single pixmap
/// scales it, but keeps no copy in Qt's pixmap cache: a cached pixmap starts the cache's flush
/// timer, which would wake an idle tray every half minute until the copy aged out, and again
/// after each repaint of the icon. A scaled copy of a 44 px image costs microseconds.
class StatusGlyphEngine final : public QIconEngine {
public:
    static constexpr int glyphSize = 44;

    /// The glyph in `colour` at `opacity`, drawn once.
    static QPixmap drawGlyph(const QColor& colour, qreal opacity);
    /// The glyph as an icon through this engine.
    static QIcon icon(const QColor& colour, qreal opacity);

    explicit StatusGlyphEngine(QPixmap glyph) : glyph_(std::move(glyph)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override { return glyph_.isNull(); }
    QIconEngine* clone() const override { return new StatusGlyphEngine(glyph_); }
    QString key() const override { return QStringLiteral("velloq-status-glyph"); }

private:
    QPixmap glyph_;
};

}  // namespace app
