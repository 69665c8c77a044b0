// Prints what this process's Qt sees of the screens and the pointer, beside what the popup's
// converter and the capture side make of them, one fact a line:
//   screen <ratio> <qt logical frame> <converter native frame> <converter logical frame>
//   area <capture frame> <capture work area>
//   cursor <Qt's logical cursor position>
//   converted <the converter's logical point for the native point given as arguments>
// Run inside a private desktop, with the scale factors under test in the environment.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

#include "QuorinAction/UI/Popup/Views/QtScreenSpace.hpp"

namespace {

void print(const core::Rect& r) { std::printf(" %g %g %g %g", r.origin.x, r.origin.y, r.size.width, r.size.height); }

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 3) return 2;
    const app::ScreenSpace space = app::currentScreenSpace();
    const auto qtScreens = QGuiApplication::screens();
    for (qsizetype i = 0; i < qtScreens.size(); ++i) {
        const QRect g = qtScreens[i]->geometry();
        std::printf("screen %g", qtScreens[i]->devicePixelRatio());
        print({{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}});
        print(space.screens()[static_cast<std::size_t>(i)].nativeFrame);
        print(space.screens()[static_cast<std::size_t>(i)].frame());
        std::printf("\n");
    }
    for (const auto& area : app::currentScreenAreas()) {
        std::printf("area");
        print(area.frame);
        print(area.workArea);
        std::printf("\n");
    }
    const QPoint cursor = QCursor::pos();
    std::printf("cursor %d %d\n", cursor.x(), cursor.y());
    const core::Point converted = space.toLogical(core::Point{std::atof(argv[1]), std::atof(argv[2])});
    std::printf("converted %g %g\n", converted.x, converted.y);
    // The native side of the converter, for comparison with the capture side's list.
    for (const auto& screen : space.screens()) {
        std::printf("native");
        print(screen.nativeFrame);
        print(screen.nativeWorkArea);
        std::printf("\n");
    }
    return 0;
}
