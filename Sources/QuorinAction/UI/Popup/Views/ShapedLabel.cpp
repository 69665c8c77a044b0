#include "QuorinAction/UI/Popup/Views/ShapedLabel.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace app {

namespace {

/// Characters `QPainter::drawText` rewrites before laying text out (line breaks, tabs, the
/// length-variant separator), and trailing spaces, which it counts in the width.
bool drawTextRewrites(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator ||
            u == QChar::ParagraphSeparator) {
            return true;
        }
    }
    return !text.isEmpty() && text.back().isSpace();
}

/// A direction as the text engine takes it: an automatic one is the text's own.
Qt::LayoutDirection resolvedDirection(Qt::LayoutDirection direction, const QString& text) {
    if (direction != Qt::LayoutDirectionAuto) return direction;
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

/// Any line width no label reaches: what `QPainter::drawText` gives a line it does not wrap.
constexpr double unboundedLineWidth = 0x01000000;

}  // namespace

ShapedLabel::ShapedLabel(QString text, QFont font, Qt::LayoutDirection direction)
    : text_(std::move(text)), font_(std::move(font)), direction_(resolvedDirection(direction, text_)) {
    if (text_.isEmpty() || drawTextRewrites(text_)) {
        width_ = QFontMetricsF(font_).horizontalAdvance(text_);
        return;
    }
    // Laid out as `QPainter::drawText` lays out its text: left-aligned in the painter's
    // direction, one unbounded line at the origin; the centring is done when drawing.
    layout_ = std::make_unique<QTextLayout>(text_, font_);
    QTextOption option;
    option.setTextDirection(direction_);
    option.setAlignment(Qt::AlignLeft);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    line.setLineWidth(unboundedLineWidth);
    line.setPosition(QPointF(0, 0));
    layout_->endLayout();
    // The advance, as the font's metrics give it; the natural width would also count an
    // overhang of the last glyph.
    width_ = line.horizontalAdvance();
}

ShapedLabel::ShapedLabel(QString text, QFont font, QGlyphRun glyphs, double advance)
    : text_(std::move(text)), font_(std::move(font)), direction_(Qt::LeftToRight), width_(advance),
      glyphs_(std::move(glyphs)) {}

ShapedLabel::ShapedLabel(ShapedLabel&&) noexcept = default;
ShapedLabel& ShapedLabel::operator=(ShapedLabel&&) noexcept = default;
ShapedLabel::~ShapedLabel() = default;

bool ShapedLabel::isShapeOf(const QString& text, const QFont& font, Qt::LayoutDirection direction) const {
    return text == text_ && resolvedDirection(direction, text) == direction_ && font == font_;
}

void ShapedLabel::drawCentred(QPainter& painter, const QRectF& rect) const {
    if (text_.isEmpty() || painter.pen().style() == Qt::NoPen) return;
    if (glyphs_) {
        const QRawFont font = glyphs_->rawFont();
        const double boxHeight = font.ascent() + font.descent();
        const double top = rect.y() + (rect.height() - boxHeight) / 2;
        const QRectF box(rect.x() + (rect.width() - std::ceil(width_)) / 2, top, std::ceil(width_), boxHeight);
        const bool overflows = !rect.contains(box);
        if (overflows) {
            painter.save();
            painter.setClipRect(rect, Qt::IntersectClip);
        }
        painter.drawGlyphRun(QPointF(rect.x() + (rect.width() - width_) / 2, top + font.ascent()), *glyphs_);
        if (overflows) painter.restore();
        return;
    }
    if (!layout_) {
        painter.save();
        painter.setFont(font_);
        painter.drawText(rect, Qt::AlignCenter, text_);
        painter.restore();
        return;
    }
    const QTextLine line = layout_->lineAt(0);
    // The box `drawText` centres is whole pixels wide and exactly as high as the line's ascent
    // and descent; the line itself is centred by its advance.
    const double boxWidth = std::ceil(line.naturalTextWidth());
    const double boxHeight = line.ascent() + line.descent();
    const double top = rect.y() + (rect.height() - boxHeight) / 2;
    const QRectF box(rect.x() + (rect.width() - boxWidth) / 2, top, boxWidth, boxHeight);
    const bool overflows = !rect.contains(box);
    if (overflows) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(rect.x() + (rect.width() - line.horizontalAdvance()) / 2, top));
    if (overflows) painter.restore();
}

}  // namespace app
