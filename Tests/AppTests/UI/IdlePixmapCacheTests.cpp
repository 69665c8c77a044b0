// What the tray and the bar draw leaves nothing in Qt's pixmap cache, whose flush timer would
// wake an idle tray half a minute later: the tray glyph (drawn as Qt's own single-pixmap icon
// draws it) and the bar's theme symbols. On the offscreen platform.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <dlfcn.h>

#include <string>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/StatusGlyphEngine.hpp"

namespace {

using app::StatusGlyphEngine;

/// Kilobytes held by Qt's pixmap cache. Qt exports the count for its own tests and declares it
/// only under a macro of theirs, so it is looked up by name; -1 when not found.
int pixmapCacheKilobytes() {
    using TotalUsed = int (*)();
    static const auto totalUsed = reinterpret_cast<TotalUsed>(::dlsym(RTLD_DEFAULT, "_ZN12QPixmapCache9totalUsedEv"));
    return totalUsed ? totalUsed() : -1;
}

/// `icon` painted as the tray's embedded window paints it: over the whole square, at ratio 1.
QImage paintedInTray(const QIcon& icon, int side, const QColor& background) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

TEST(IdlePixmapCache, TheTrayGlyphPaintsAsAPixmapIconAtEveryTraySizeAndLeavesNothingCached) {
    testsupport::qtApplication();
    ASSERT_GE(pixmapCacheKilobytes(), 0) << "Qt's cache count is not exported";
    const auto& appearance = app::DesktopAppearance::shared();
    for (const auto scheme : {app::ColorScheme::light, app::ColorScheme::dark}) {
        const auto palette = appearance.palette(scheme);
        const QColor ink = palette.color(QPalette::WindowText);
        for (const qreal opacity : {1.0, 0.5}) {
            const QIcon glyph = StatusGlyphEngine::icon(ink, opacity);
            const QIcon reference(StatusGlyphEngine::drawGlyph(ink, opacity));
            for (const int side : {16, 22, 24, 32, 44, 48, 64}) {
                SCOPED_TRACE(testing::Message() << (scheme == app::ColorScheme::dark ? "dark" : "light") << " opacity "
                                                << opacity << " at " << side << " px");
                QPixmapCache::clear();
                const QImage painted = paintedInTray(glyph, side, palette.color(QPalette::Window));
                EXPECT_EQ(pixmapCacheKilobytes(), 0) << "the glyph's scaled copy went into the cache";
                EXPECT_EQ(painted, paintedInTray(reference, side, palette.color(QPalette::Window)));
                EXPECT_EQ(glyph.pixmap(side).toImage(), reference.pixmap(side).toImage());
                EXPECT_EQ(glyph.actualSize(QSize(side, side)), reference.actualSize(QSize(side, side)));
                if (side == 22 || side == 44) {
                    const std::string name = std::string("tray-glyph-") + (opacity < 1 ? "dimmed-" : "") +
                                             std::to_string(side) + (scheme == app::ColorScheme::dark ? "-dark" : "");
                    EXPECT_TRUE(bartest::saveArtifact(painted.scaled(side * 4, side * 4), name));
                }
            }
        }
    }
    // The check would see a cached copy: Qt's own engine for the same pixmap leaves one.
    QPixmapCache::clear();
    paintedInTray(QIcon(StatusGlyphEngine::drawGlyph(Qt::black, 1.0)), 22, Qt::white);
    EXPECT_GT(pixmapCacheKilobytes(), 0);
    QPixmapCache::clear();
}

TEST(IdlePixmapCache, ABarSymbolDrawnTheFirstTimeLeavesNothingCached) {
    testsupport::qtApplication();
    ASSERT_GE(pixmapCacheKilobytes(), 0) << "Qt's cache count is not exported";
    const int limit = QPixmapCache::cacheLimit();
    const auto draw = [](double size) {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        app::ActionIconView::paint(painter, QRectF(image.rect()), core::ActionIcon::symbol("doc.on.doc"), size, 1, Qt::black, {});
        return image;
    };
    QPixmapCache::clear();
    // A size no other test draws, so the symbol is rendered from the theme here.
    const QImage first = draw(29.5);
    EXPECT_EQ(pixmapCacheKilobytes(), 0);
    EXPECT_EQ(QPixmapCache::cacheLimit(), limit) << "the cache's room is given back";
    EXPECT_EQ(draw(29.5), first) << "the kept tinted copy draws the same";
    QPixmap inked(8, 8);
    inked.fill(Qt::red);
    EXPECT_TRUE(QPixmapCache::insert(QStringLiteral("idle-pixmap-cache-test"), inked)) << "the cache still takes entries";
    QPixmapCache::clear();
}

}  // namespace
