/*
 * Breaks a text into lines that fit a width, then measures and paints those lines. Callers run
 * lines() first and give its result, with the same font, to height() and paint(). Both use the
 * same rounded line height, so the measured height is the height painted.
 */
#include "QuorinAction/UI/Preferences/Kit/WrappedText.hpp"

#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

namespace app {

QStringList WrappedText::lines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList result;
    if (text.isEmpty() || width <= 0) return result;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2 this holds once one line is stored. Text that fits is left without an
        // ellipsis, and with maxLines 0 the test never holds.
        if (maxLines > 0 && result.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            result.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        result.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return result;
}

double WrappedText::height(const QStringList& lines, const QFont& font) {
    return lines.size() * std::ceil(QFontMetricsF(font).lineSpacing());
}

double WrappedText::paint(QPainter& painter, const QStringList& lines, const QFont& font, double left,
                          double top, double width, Qt::Alignment alignment) {
    // Rounded up to whole pixels as in height(): a spacing of 15.2 becomes 16, so three lines take
    // 48.
    const double lineHeight = std::ceil(QFontMetricsF(font).lineSpacing());
    painter.setFont(font);
    double y = top;
    for (const QString& line : lines) {
        painter.drawText(QRectF(left, y, width, lineHeight),
                         static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += lineHeight;
    }
    return y - top;
}

}  // namespace app
