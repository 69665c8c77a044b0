#pragma once

#include <QLabel>

#include <string_view>

#include "Core/System/Localization.hpp"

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

}  // namespace app
