// The tray glyph the icon shows first is the dimmed one: it is drawn on the main thread alone, and
// looks as the full glyph faded does. On the offscreen platform.
#include <gtest/gtest.h>

#include <QImage>

#include <dirent.h>

#include <cstdlib>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Controllers/StatusMenu.hpp"
#include "QuorinAction/UI/StatusGlyphEngine.hpp"

namespace {

using app::StatusGlyphEngine;

int threadCount() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

TEST(StatusGlyph, TheDimmedGlyphStartsNoThreadAndIsTheFullGlyphFaded) {
    testsupport::qtApplication();
    for (const QColor ink : {QColor(0x1d, 0x1d, 0x1f), QColor(0xf5, 0xf5, 0xf7)}) {
        SCOPED_TRACE(ink.name().toStdString());
        const QImage full = StatusGlyphEngine::drawGlyph(ink, 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int threads = threadCount();
        const QImage dimmed = StatusGlyphEngine::drawGlyph(ink, app::StatusMenu::dimmedAlpha)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Qt blends a translucent stroke's edges on its pool: four threads made and waited for.
        EXPECT_EQ(threadCount(), threads) << "the dimmed glyph was drawn on Qt's thread pool";
        ASSERT_EQ(dimmed.size(), full.size());
        // Faded: every premultiplied channel the full glyph's times the dimming, to a level.
        int drawn = 0, off = 0;
        for (int y = 0; y < full.height(); ++y) {
            const auto* opaqueRow = reinterpret_cast<const QRgb*>(full.constScanLine(y));
            const auto* fadedRow = reinterpret_cast<const QRgb*>(dimmed.constScanLine(y));
            for (int x = 0; x < full.width(); ++x) {
                drawn += qAlpha(opaqueRow[x]) > 0;
                for (const int shift : {24, 16, 8, 0}) {
                    const int opaque = static_cast<int>((opaqueRow[x] >> shift) & 0xff);
                    const int faded = static_cast<int>((fadedRow[x] >> shift) & 0xff);
                    off += std::abs(faded - qRound(opaque * app::StatusMenu::dimmedAlpha)) > 1;
                }
            }
        }
        EXPECT_EQ(off, 0) << "channels further than a level from the faded glyph";
        EXPECT_GT(drawn, 100) << "the glyph was drawn";
    }
}

}  // namespace
