/*
 * Turns a palette font into a Qt font and measures the horizontal advance of UTF-8 text with it.
 */
#include "QuorinAction/UI/Popup/Views/QtPaletteTextMeasurer.hpp"

#include <QFontMetricsF>
#include <QString>

namespace app {

QFont QtPaletteTextMeasurer::font(const PaletteFont& spec) {
    QFont font;
    // Qt does not accept a pixel size of zero or less, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.pixelSize))));
    font.setWeight(static_cast<QFont::Weight>(spec.weight));
    return font;
}

double QtPaletteTextMeasurer::width(std::string_view text, const PaletteFont& spec) const {
    const QFontMetricsF metrics(font(spec));
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace app
