#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QRectF;
class QTextLayout;

namespace app {

/// One line of text shaped once in one font and layout direction, so a label drawn at every
/// showing is not shaped again each time it is measured and painted. `drawCentred` draws, pixel
/// for pixel, what `QPainter::drawText(rect, Qt::AlignCenter, text)` draws with the same font
/// and direction, in the painter's pen; colours are therefore not part of the shape. Text with
/// line breaks, tabs or trailing spaces (which that call rewrites or measures its own way) is
/// drawn by that call itself. Main thread (fonts are GUI objects).
class ShapedLabel final {
public:
    ShapedLabel(QString text, QFont font, Qt::LayoutDirection direction);
    /// A label shaped elsewhere (`WordShaper`, left to right) and drawn as `glyphs` in their raw
    /// font, which is `font` as drawn. Its box is its advance: a last glyph reaching past it is
    /// not clipped where `drawText` would clip it.
    ShapedLabel(QString text, QFont font, QGlyphRun glyphs, double advance);
    ShapedLabel(ShapedLabel&&) noexcept;
    ShapedLabel& operator=(ShapedLabel&&) noexcept;
    ~ShapedLabel();

    const QString& text() const { return text_; }
    const QFont& font() const { return font_; }
    /// Left to right or right to left: an automatic direction is taken from the text, as the
    /// text engine takes it (a widget rendered into an image paints in the automatic one).
    Qt::LayoutDirection direction() const { return direction_; }
    /// Whether this shape draws `text` as `font` and `direction` would; otherwise it is stale.
    bool isShapeOf(const QString& text, const QFont& font, Qt::LayoutDirection direction) const;
    /// What the text advances, as `QFontMetricsF::horizontalAdvance` measures it.
    double width() const { return width_; }

    /// Draws the text centred in `rect` with the painter's pen, clipped to `rect` when it
    /// overflows, as `QPainter::drawText` does; the painter's own font is not used.
    void drawCentred(QPainter& painter, const QRectF& rect) const;

private:
    QString text_;
    QFont font_;
    Qt::LayoutDirection direction_;
    double width_ = 0;
    std::unique_ptr<QTextLayout> layout_;  // null for text `QPainter::drawText` draws itself
    std::optional<QGlyphRun> glyphs_;      // for a label shaped elsewhere
};

}  // namespace app
