/*
 * Converts the kit's colour and font tokens to Qt types.
 */
#include "QuorinAction/UI/Design/KitTokens.hpp"

#include <QGuiApplication>

#include <cmath>

namespace app {

QColor KitTokens::color(const KitColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QFont KitTokens::font(const FontToken& token) {
    QFont font = QGuiApplication::font();
    // Pixel sizes are whole numbers, so 12.5 becomes 13. The minimum of 1 is there because Qt
    // refuses sizes of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(token.pixelSize))));
    if (token.weight) font.setWeight(static_cast<QFont::Weight>(static_cast<int>(*token.weight)));
    return font;
}

}  // namespace app
