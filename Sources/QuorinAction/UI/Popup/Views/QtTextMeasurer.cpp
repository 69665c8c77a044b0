#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QFont QtTextMeasurer::font(const TextFont& font) {
    QFont qfont = font.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QGuiApplication::font();
    // Qt takes whole pixels; rounding keeps 13 x 0.925 close to what was asked.
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize))));
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
    return qfont;
}

const QtTextMeasurer& QtTextMeasurer::shared() {
    static const QtTextMeasurer measurer;
    return measurer;
}

double QtTextMeasurer::width(std::string_view text, const TextFont& font) const {
    return QFontMetricsF(this->font(font)).horizontalAdvance(toQString(text));
}

core::Size QtTextMeasurer::measure(std::string_view text, const TextFont& font, std::optional<double> width) const {
    QString string = toQString(text);
    string.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(string, this->font(font));
    QTextOption option;
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    double widest = 0;
    double height = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Unbounded: one line per paragraph within a width no text reaches.
        line.setLineWidth(width ? *width : 1.0e6);
        widest = std::max(widest, line.naturalTextWidth());
        height += line.height();
        ++lines;
    }
    layout.endLayout();
    // The space between lines counts after every line, as a paragraph style's spacing does.
    height += font.lineSpacing * lines;
    return {widest, height};
}

}  // namespace app
