// The card chrome's border and shadows as kept between showings: the same pixels as the border
// stroked and the shadow blurred directly, at every width, scale and sub-pixel position, and a
// fresh drawing for a changed look.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Views/PopupCardChromePainter.hpp"

namespace {

using app::PopupCardChromePainter;
using app::PopupColorScheme;

PopupCardChromePainter::Look look(const char* theme, PopupColorScheme scheme, bool translucent) {
    PopupCardChromePainter::Look look;
    look.chrome = app::PopupThemeModel::cardChrome(12, theme, scheme, !translucent);
    look.scheme = scheme;
    look.translucent = translucent;
    look.windowColor = QColor(240, 240, 245);
    look.textColor = scheme == PopupColorScheme::dark ? QColor(255, 255, 255, 230) : QColor(0, 0, 0, 217);
    return look;
}

/// A backdrop with opaque and translucent parts, as a bar's backing store holds under its border.
QImage backdrop(double ratio) {
    QImage image(static_cast<int>(260 * ratio), static_cast<int>(110 * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRectF(0, 0, 130, 110), QColor(30, 90, 200));
    p.fillRect(QRectF(130, 0, 130, 55), QColor(250, 200, 40, 120));
    return image;
}

using Paint = std::function<void(QPainter&, const QRectF&, const PopupCardChromePainter::Look&)>;

QImage painted(double ratio, const QTransform& transform, double opacity, const QRectF& rect,
               const PopupCardChromePainter::Look& look, const Paint& paint) {
    QImage image = backdrop(ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(transform);
    p.setOpacity(opacity);
    paint(p, rect, look);
    return image;
}

/// The largest difference of one channel between two images of a size, and how many pixels differ.
std::pair<int, int> difference(const QImage& a, const QImage& b) {
    int largest = 0, pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max(
                {std::abs(qRed(left[x]) - qRed(right[x])), std::abs(qGreen(left[x]) - qGreen(right[x])),
                 std::abs(qBlue(left[x]) - qBlue(right[x])), std::abs(qAlpha(left[x]) - qAlpha(right[x]))});
            largest = std::max(largest, d);
            if (d > 0) ++pixels;
        }
    }
    return {largest, pixels};
}

TEST(PopupCardChromePainter, KeptBorderDrawsTheStrokedPixels) {
    testsupport::qtApplication();
    struct Case {
        const char* name;
        PopupCardChromePainter::Look look;
        QRectF rect;
        double ratio;
        QTransform transform;
        double opacity;
    };
    const auto light = look("light", PopupColorScheme::light, true);
    const Case cases[] = {
        {"classic light", light, {28, 28, 190, 29}, 1, {}, 1},
        {"classic dark", look("dark", PopupColorScheme::dark, true), {28, 28, 190, 29}, 1, {}, 1},
        {"glass light", look("glass", PopupColorScheme::light, true), {28, 28, 190, 29}, 1, {}, 1},
        {"glass dark, shaped window",
         look("glass", PopupColorScheme::dark, false),
         {28, 28, 190, 29},
         1,
         {},
         1},
        {"moved by the widget's offset", light, {28, 28, 190, 29}, 1, QTransform::fromTranslate(3, 5), 1},
        {"sub-pixel origin and size", light, {28.25, 27.6, 189.5, 29.3}, 1, {}, 1},
        // Widths of the completion strip: the narrowest kept border widened, or too narrow to be.
        {"narrow", light, {28, 28, 36, 29}, 1, {}, 1},
        {"just wide enough to widen", light, {28, 28, 49, 29}, 1, {}, 1},
        {"widened, sub-pixel width", light, {28, 28, 137.4, 29}, 1, {}, 1},
        {"widened, glass dark", look("glass", PopupColorScheme::dark, true), {28, 28, 211, 29}, 1, {}, 1},
        {"widened at double scale", light, {28.5, 28, 97, 29}, 2, {}, 1},
        {"double scale", light, {28, 28, 190, 29}, 2, {}, 1},
        {"double scale, glass", look("glass", PopupColorScheme::light, true), {28.5, 28, 190, 29}, 2, {}, 1},
        {"scale of one and a half", light, {28, 28, 190, 29}, 1.5, QTransform::fromTranslate(1, 0), 1},
        // Not blitted: a rotated or faded painter strokes the border itself.
        {"rotated", light, {28, 28, 190, 29}, 1, QTransform().rotate(3), 1},
        {"faded", light, {28, 28, 190, 29}, 1, {}, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage stroked =
            painted(c.ratio, c.transform, c.opacity, c.rect, c.look, &PopupCardChromePainter::strokeBorder);
        const QImage first =
            painted(c.ratio, c.transform, c.opacity, c.rect, c.look, &PopupCardChromePainter::paintBorder);
        const QImage kept =
            painted(c.ratio, c.transform, c.opacity, c.rect, c.look, &PopupCardChromePainter::paintBorder);
        EXPECT_NE(difference(stroked, backdrop(c.ratio)).second, 0) << "a border was drawn";
        EXPECT_EQ(difference(first, kept), std::make_pair(0, 0))
            << "the kept image draws as the first showing";
        // The stroker reaches a pixel twice where the segments of a flattened corner meet; there
        // the kept line, blended onto clear pixels first, may round one step apart. Nowhere else.
        const auto [largest, pixels] = difference(stroked, kept);
        EXPECT_LE(largest, 2);
        EXPECT_LE(pixels, 64);
    }
}

/// Bands of colour down the image, alike in every column: opaque and translucent rows under the
/// border's top and bottom edges, so a border's straight stretch stays alike column by column.
QImage bandedBackdrop(double ratio) {
    QImage image(static_cast<int>(260 * ratio), static_cast<int>(110 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRectF(0, 26, 260, 3), QColor(30, 90, 200));
    p.fillRect(QRectF(0, 29, 260, 2), QColor(250, 200, 40, 120));
    p.fillRect(QRectF(0, 52, 260, 4), QColor(20, 160, 60, 200));
    return image;
}

/// Whether `wide` is `narrow` with `extra` columns inserted, each a copy of the one before them:
/// what a border `extra` device pixels wider must be, its straight stretch longer and the rest
/// the same pixels.
::testing::AssertionResult widenedByRepeatedColumn(const QImage& narrow, const QImage& wide, int extra) {
    if (narrow.size() != wide.size()) return ::testing::AssertionFailure() << "sizes differ";
    const auto column = [](const QImage& image, int x) {
        std::vector<QRgb> pixels;
        for (int y = 0; y < image.height(); ++y) pixels.push_back(image.pixel(x, y));
        return pixels;
    };
    int split = 0;
    while (split < narrow.width() && column(narrow, split) == column(wide, split)) ++split;
    if (split == 0 || split + extra > wide.width())
        return ::testing::AssertionFailure() << "no straight stretch to widen, first difference at " << split;
    for (int x = split; x < wide.width(); ++x) {
        const int from = x < split + extra ? split - 1 : x - extra;
        if (column(wide, x) != column(narrow, from))
            return ::testing::AssertionFailure() << "column " << x << " is not column " << from << " of the narrower";
    }
    return ::testing::AssertionSuccess();
}

TEST(PopupCardChromePainter, ABorderOfANewWidthIsTheNarrowerOneWithItsStraightStretchLonger) {
    testsupport::qtApplication();
    struct Case {
        const char* name;
        PopupCardChromePainter::Look look;
        double ratio;
        double left;
        double width;  // the narrower of the two; the wider is whole logical pixels more
    };
    const auto classicLight = look("light", PopupColorScheme::light, true);
    const auto classicDark = look("dark", PopupColorScheme::dark, true);
    const auto glassLight = look("glass", PopupColorScheme::light, true);
    const auto glassDark = look("glass", PopupColorScheme::dark, true);
    const auto glassShaped = look("glass", PopupColorScheme::dark, false);
    const Case cases[] = {
        {"classic light, from the narrowest drawn whole", classicLight, 1, 28, 38.5},
        {"classic light", classicLight, 1, 28, 40},
        {"classic light, wider", classicLight, 1, 28, 97},
        {"classic dark", classicDark, 1, 28, 61},
        {"glass light, from the narrowest drawn whole", glassLight, 1, 28, 38},
        {"glass light", glassLight, 1, 28, 45},
        {"glass dark", glassDark, 1, 28, 118},
        {"glass dark, shaped window", glassShaped, 1, 28, 52},
        {"sub-pixel left", classicLight, 1, 28.25, 64},
        {"sub-pixel width", classicDark, 1, 28, 137.4},
        {"sub-pixel left, glass", glassLight, 1, 27.6, 70.5},
        {"double scale", classicLight, 2, 28, 44},
        {"double scale, dark", classicDark, 2, 28.5, 88},
        {"double scale, glass dark", glassDark, 2, 28, 59.25},
        {"triple scale, glass light", glassLight, 3, 28, 41},
    };
    for (const auto& c : cases) {
        for (const int more : {1, 2, 7, 33, 90}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(more) + " more");
            const auto drawn = [&](double width) {
                QImage image = bandedBackdrop(c.ratio);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                PopupCardChromePainter::paintBorder(p, QRectF(c.left, 28, width, 29), c.look);
                return image;
            };
            // The narrower first, as the bar's island before a wider strip, then a width the
            // painter has not drawn before.
            const QImage narrow = drawn(c.width);
            const QImage wide = drawn(c.width + more);
            EXPECT_TRUE(widenedByRepeatedColumn(narrow, wide, static_cast<int>(more * c.ratio)));
            EXPECT_EQ(difference(drawn(c.width + more), wide), std::make_pair(0, 0)) << "drawn again";
        }
    }
}

TEST(PopupCardChromePainter, AKeptShadowOfANewWidthIsTheBlurredOne) {
    testsupport::qtApplication();
    const auto chrome = look("light", PopupColorScheme::light, true).chrome;
    for (const auto* shadow : {&chrome.wideShadow, &chrome.tightShadow}) {
        // Narrower than the corners and the blur's reach, just past it, and the strip's widths.
        for (const double width : {20.0, 45.0, 46.0, 47.0, 61.0, 118.0, 190.0, 333.0}) {
            SCOPED_TRACE(width);
            int keptMargin = 0, blurredMargin = 0;
            const QImage kept = PopupCardChromePainter::shadowImage({width, 29}, 12, *shadow, keptMargin);
            const QImage blurred = PopupCardChromePainter::blurredShadow({width, 29}, 12, *shadow, blurredMargin);
            EXPECT_EQ(keptMargin, blurredMargin);
            ASSERT_EQ(kept.size(), blurred.size());
            EXPECT_EQ(difference(kept, blurred), std::make_pair(0, 0));
        }
    }
}

TEST(PopupCardChromePainter, AChangedLookOrSizeDrawsAfresh) {
    testsupport::qtApplication();
    const QRectF rect(28, 28, 190, 29);
    const auto light = look("light", PopupColorScheme::light, true);
    const auto accented = [&] {
        auto l = light;
        l.chrome.border.top = {0.9, 0.1, 0.1, 1};
        return l;
    }();
    const auto paintBorder = &PopupCardChromePainter::paintBorder;
    const auto strokeBorder = &PopupCardChromePainter::strokeBorder;
    // Many sizes in turn, more than are kept, then the first again.
    for (int width = 100; width < 220; width += 10)
        painted(1, {}, 1, {28, 28, double(width), 29}, light, paintBorder);
    for (const auto* l : {&light, &accented, &light}) {
        EXPECT_LE(
            difference(painted(1, {}, 1, rect, *l, paintBorder), painted(1, {}, 1, rect, *l, strokeBorder))
                .first,
            2);
    }
    EXPECT_LE(difference(painted(1, {}, 1, {28, 28, 150, 29}, light, paintBorder),
                         painted(1, {}, 1, {28, 28, 150, 29}, light, strokeBorder))
                  .first,
              2);
}

}  // namespace
