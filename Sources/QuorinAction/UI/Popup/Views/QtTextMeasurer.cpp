#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace app {

QFont QtTextMeasurer::font(double pixelSize, int weight) {
    QFont font = QApplication::font();
    // Qt takes whole pixels; rounding keeps 13 x 0.925 close to what was asked.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

double QtTextMeasurer::width(std::string_view text, double pixelSize, int weight) const {
    return QFontMetricsF(font(pixelSize, weight))
        .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

double QtTextMeasurer::lineHeight(double pixelSize, int weight) const {
    return QFontMetricsF(font(pixelSize, weight)).height();
}

}  // namespace app
