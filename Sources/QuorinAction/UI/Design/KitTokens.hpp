#pragma once

#include <QColor>
#include <QFont>

#include "QuorinAction/QuorinKit/FontToken.hpp"
#include "QuorinAction/QuorinKit/KitColor.hpp"

namespace app {

/// The kit's tokens as Qt draws them: colours as sRGB QColor, fonts as the application font at
/// a pixel size and weight (pixels, so a token looks the same whatever the screen's DPI setting
/// does to point sizes).
struct KitTokens {
    KitTokens() = delete;

    static QColor color(const KitColor& color);
    static QFont font(const FontToken& token);
};

}  // namespace app
