// Twelve bar icons painted through the action icon view, against the same twelve icons as
// pixmaps cached beforehand and drawn by QPainter, in the same run. Goal: at most 1.5 times the
// plain pixmaps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>
#include <vector>

#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

namespace {

constexpr double kSize = 18;
// Each 18-pixel icon sits in a 28-pixel cell, leaving 5 pixels on every side. Both canvases are 12
// cells (336 pixels) wide, so a longer icon list needs a wider canvas or the extra icons are
// clipped.
constexpr int kCell = 28;

const std::vector<core::ActionIcon>& barIcons() {
    static const std::vector<core::ActionIcon> icons = [] {
        std::vector<core::ActionIcon> list;
        for (const char* name : {"doc.on.doc", "scissors", "doc.on.clipboard", "magnifyingglass",
                                 "character.book.closed", "equal.circle", "calendar.badge.plus", "textformat",
                                 "number", "link", "translate", "sparkle"}) {
            list.push_back(core::ActionIcon::symbol(name));
        }
        return list;
    }();
    return icons;
}

void BM_ActionIconView(benchmark::State& state) {
    QImage canvas(kCell * 12, kCell, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared on every pass, since icons blended over the previous pass's pixels would build
        // up.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        for (std::size_t index = 0; index < barIcons().size(); ++index) {
            app::ActionIconView::paint(painter, QRectF(static_cast<double>(index) * kCell, 0, kCell, kCell),
                                       barIcons()[index], kSize, 1, Qt::white, {});
        }
        // Painting has to end before the pixels are read below.
        painter.end();
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_ActionIconView);

void BM_CachedPixmaps(benchmark::State& state) {
    std::vector<QPixmap> pixmaps;
    for (const auto& icon : barIcons()) {
        // Filled before the timed loop, so only the drawing is measured. The dereference relies on
        // every list entry being made by `symbol`.
        pixmaps.push_back(app::SymbolIcons::icon(*icon.symbolName()).pixmap(static_cast<int>(kSize)));
    }
    QImage canvas(kCell * 12, kCell, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        for (std::size_t index = 0; index < pixmaps.size(); ++index) {
            // Centres the icon in its cell: index 2 gives x = 2 * 28 + 5 = 61, with y = 5.
            painter.drawPixmap(static_cast<int>(index) * kCell + (kCell - static_cast<int>(kSize)) / 2,
                               (kCell - static_cast<int>(kSize)) / 2, pixmaps[index]);
        }
        painter.end();
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_CachedPixmaps);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Must exist before any QPixmap is made, and reads the platform variable as it starts, hence
    // the order. The 0 above keeps a platform the caller already set. Qt removes its own options
    // from argc and argv before the benchmark library parses the rest.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
