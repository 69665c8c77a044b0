#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

#include "QuorinAction/QuorinKit/ColorScheme.hpp"

namespace app {

/// The glass look of floating surfaces, painted: `paintBackground` behind the content and
/// `paintBorder` over it, with the same rectangle, radius and scheme. With transparency reduced
/// the background is the opaque `windowColor` and the rim a faint line of `primaryColor`.
struct LayeredGlass {
    LayeredGlass() = delete;

    struct Look {
        ColorScheme scheme = ColorScheme::dark;
        bool reduceTransparency = false;
        QColor windowColor;
        QColor primaryColor;
    };

    static void paintBackground(QPainter& painter, const QRectF& rect, double cornerRadius, const Look& look);
    static void paintBorder(QPainter& painter, const QRectF& rect, double cornerRadius, const Look& look);
};

}  // namespace app
