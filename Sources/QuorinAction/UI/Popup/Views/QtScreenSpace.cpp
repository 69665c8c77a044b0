#include "QuorinAction/UI/Popup/Views/QtScreenSpace.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace app {

namespace {

/// A logical rectangle of a screen in native pixels: Qt keeps the screen's native top-left
/// corner as its logical origin and scales distances from it by the ratio. Qt rounds its logical
/// values, so the native ones are rounded back to whole pixels.
core::Rect nativeRect(const QRect& logical, QPoint origin, double ratio) {
    const double x0 = std::round(origin.x() + (logical.x() - origin.x()) * ratio);
    const double y0 = std::round(origin.y() + (logical.y() - origin.y()) * ratio);
    const double x1 = std::round(origin.x() + (logical.x() + logical.width() - origin.x()) * ratio);
    const double y1 = std::round(origin.y() + (logical.y() + logical.height() - origin.y()) * ratio);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

}  // namespace

std::vector<gleaner::ScreenArea> currentScreenAreas() {
    std::vector<gleaner::ScreenArea> areas;
    for (const auto& screen : currentScreenSpace().screens()) areas.push_back({screen.nativeFrame, screen.nativeWorkArea});
    return areas;
}

ScreenSpace currentScreenSpace() {
    std::vector<ScreenSpace::Screen> screens;
    // Qt lists the primary screen first.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const double ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
        const QPoint origin = screen->geometry().topLeft();
        screens.push_back({nativeRect(screen->geometry(), origin, ratio),
                           nativeRect(screen->availableGeometry(), origin, ratio), ratio});
    }
    return ScreenSpace(std::move(screens));
}

}  // namespace app
