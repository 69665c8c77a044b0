#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"

namespace app {

/// Paints the card chrome of every popup surface (the bar's islands, the sub-bar, the card and
/// the palette): shadows, then the classic fill or the glass background, then the border and
/// the rim highlight. Shadows are blurred once per size and kept, so a repaint only blits them.
/// Without translucency (no compositing manager) the shadows are left out: the window is
/// shaped to the surface and has no room for them. Main thread.
struct PopupCardChromePainter {
    PopupCardChromePainter() = delete;

    struct Look {
        PopupCardChrome chrome;
        PopupColorScheme scheme = PopupColorScheme::light;
        bool translucent = true;  // a compositing manager draws the window's alpha
        QColor windowColor;       // the desktop's, for glass under reduced transparency
        QColor textColor;
    };

    /// Paints behind the content of the surface at `rect`.
    static void paintBackground(QPainter& painter, const QRectF& rect, const Look& look);
    /// Paints over the content: border and rim. Stroking the gradient outline costs far more
    /// than a blit, so the border of a size and look is drawn once into an image and kept (a few
    /// at a time), a wide one as its narrowest with the straight stretch blitted longer; a
    /// painter that rotates, fades or composes otherwise strokes it directly.
    static void paintBorder(QPainter& painter, const QRectF& rect, const Look& look);
    /// The border stroked directly, without the kept images.
    static void strokeBorder(QPainter& painter, const QRectF& rect, const Look& look);
    /// A shadow of `shadow` for a rounded rectangle of `size`, blurred; `margin` is the room on
    /// every side of the rectangle in the returned image. Cached by its parameters; a new width
    /// is a kept narrower one widened, the same pixels as blurring it.
    static QImage shadowImage(QSizeF size, double cornerRadius, const PopupShadow& shadow, int& margin);
    /// The same shadow blurred afresh, without the kept images.
    static QImage blurredShadow(QSizeF size, double cornerRadius, const PopupShadow& shadow, int& margin);

    static QColor color(const PopupRGBA& rgba);
};

}  // namespace app
