#pragma once

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <string_view>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

/// A text of the first-run windows in the current language (English is the key).
inline QString firstRunText(std::string_view english) { return QString::fromStdString(core::L(english)); }

/// A label of the first-run windows in the application font at a pixel size and weight.
inline QLabel* firstRunLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

/// A symbol of `size` pixels in one colour, as the kit draws its symbols.
inline QPixmap firstRunSymbol(std::string_view symbol, int size, const QColor& colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintTintedSymbol(painter, QRectF(0, 0, size, size), symbol, colour);
    return pixmap;
}

}  // namespace app
