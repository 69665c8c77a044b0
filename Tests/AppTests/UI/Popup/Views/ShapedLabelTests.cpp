// A label shaped once draws what QPainter::drawText(rect, Qt::AlignCenter, text) draws, pixel for
// pixel, for every text, font, direction, box and scale the bar's strip can give it, and measures
// what QFontMetricsF measures; a changed font or direction is a stale shape.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/ShapedLabel.hpp"

namespace {

using app::ShapedLabel;

// The conditions one drawing is made under. Left at its defaults, as `{}`, it is a plain image at
// ratio 1 with no offset.
struct Canvas {
    double ratio = 1;
    QTransform transform;  // what the painter is given before drawing, as a parent's offset
};

// Runs `draw` on a fresh transparent image with the pen, clip, direction and transform already
// set. The expected and the actual image both come through here, so they can differ only by the
// font passed in and by what `draw` itself does.
QImage drawn(const Canvas& canvas, const QFont& font, Qt::LayoutDirection direction, const QRectF& box,
             const std::function<void(QPainter&)>& draw) {
    // The canvas is 220 x 60 in logical units and the image holds its device pixels: 275 x 75 at
    // ratio 1.25, 440 x 120 at 2.
    QImage image(static_cast<int>(std::ceil(220 * canvas.ratio)), static_cast<int>(std::ceil(60 * canvas.ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens on the image, so that boxes stay in logical units at every
    // ratio.
    image.setDevicePixelRatio(canvas.ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(canvas.transform, true);
    painter.setLayoutDirection(direction);
    painter.setFont(font);
    // The ink is partly transparent, so glyphs painted twice come out darker and fail the
    // comparison.
    painter.setPen(QColor(20, 20, 20, 217));
    // A rounded clip, as each island of the bar sets one before its buttons.
    QPainterPath clip;
    // The clip reaches 11 units past the box on either side, so text spilling out of a box too
    // narrow for it is not hidden here and still counts in the comparison.
    clip.addRoundedRect(box.adjusted(-11, 0, 11, 0), 9, 9);
    painter.setClipPath(clip);
    draw(painter);
    return image;
}

std::string directionName(Qt::LayoutDirection direction) {
    return direction == Qt::LeftToRight ? "left to right" : direction == Qt::RightToLeft ? "right to left" : "automatic";
}

/// Where an image has ink, for a failure's message.
std::string inkBounds(const QImage& image) {
    // Starts null, so an image without ink reports 0,0 0x0. The numbers are device pixels: at
    // ratio 2, a box starting at 14.5 starts at pixel 29.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
        }
    }
    return std::to_string(bounds.x()) + "," + std::to_string(bounds.y()) + " " + std::to_string(bounds.width()) + "x" +
           std::to_string(bounds.height());
}

TEST(ShapedLabelTest, DrawsAndMeasuresWhatDrawTextDrawsAndMeasures) {
    testsupport::qtApplication();
    const std::vector<QString> texts = {
        "alpha", "alphabet", "office", "Wave", "naïve", "cafe\u0301", "Ǆemal", "שלום", "مرحبا", "a lot",
        "x", "\U0001F44D", "supercalifragilistic…", "WWWWWWWWWWWWWWWWWWWWWWWW",
    };
    struct Font {
        const char* name;
        app::TextFont font;
    };
    // The scaled entries come to 12.025 and 19.5 px, so sizes with a fraction are covered too.
    const Font textFonts[] = {{"13 px", {13, 400}}, {"scaled 0.925", {13 * 0.925, 400}}, {"scaled 1.5", {13 * 1.5, 400}},
                              {"medium", {13, 500}}, {"monospaced", {13, 400, true}}};
    std::vector<std::pair<std::string, QFont>> fonts;
    for (const auto& f : textFonts) fonts.emplace_back(f.name, app::QtTextMeasurer::font(f.font));
    // Fonts whose lines have leading, above or below, where the machine has some.
    for (const bool above : {true, false}) {
        for (const auto& family : QFontDatabase::families()) {
            QFont font(family);
            font.setPixelSize(13);
            const double leading = QFontMetricsF(font).leading();
            // Takes the first family of each sign and stops. A machine with no such family simply
            // adds no font here.
            if (above ? leading > 0 : leading < 0) {
                fonts.emplace_back(family.toStdString() + ", leading " + std::to_string(leading), font);
                break;
            }
        }
    }
    // The boxes the strip gives a word: its own width, wider, and narrower (clipped).
    const double boxWidths[] = {0, 7.5, -3.25};
    // Besides the whole ratios, an offset of part of a pixel and a fractional ratio put the glyphs
    // off the pixel grid, where a rounding difference would show.
    const Canvas canvases[] = {{1, {}}, {2, {}}, {1, QTransform::fromTranslate(0.5, 0.25)}, {1.25, {}}};
    // In each pair, the first direction is the one the label is shaped in and the second the one
    // it is painted in.
    const std::pair<Qt::LayoutDirection, Qt::LayoutDirection> directions[] = {
        {Qt::LeftToRight, Qt::LeftToRight}, {Qt::RightToLeft, Qt::RightToLeft},
        {Qt::LeftToRight, Qt::LayoutDirectionAuto}, {Qt::RightToLeft, Qt::LayoutDirectionAuto},
        {Qt::LayoutDirectionAuto, Qt::LeftToRight}};
    int compared = 0;
    for (const auto& [name, font] : fonts) {
        for (const auto& text : texts) {
            for (const auto& [shaped, painted] : directions) {
                // One label serves every box and canvas below, so drawing it must not depend on
                // where it was drawn before.
                const ShapedLabel label(text, font, shaped);
                SCOPED_TRACE(name + ", " + text.toStdString() + ", shaped " + directionName(shaped) +
                             ", painted " + directionName(painted));
                EXPECT_DOUBLE_EQ(label.width(), QFontMetricsF(font).horizontalAdvance(text));
                EXPECT_TRUE(label.isShapeOf(text, font, shaped));
                // A widget rendered into an image paints in the automatic direction, the text's own.
                const auto resolved = [&](Qt::LayoutDirection d) {
                    return d != Qt::LayoutDirectionAuto ? d : text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
                };
                // For the pair of right to left and automatic, "alpha" resolves to left to right
                // and the shape is stale, while "שלום" resolves to right to left and the shape
                // holds.
                const bool sameDirection = resolved(shaped) == resolved(painted);
                EXPECT_EQ(label.isShapeOf(text, font, painted), sameDirection);
                if (!sameDirection) continue;
                const auto direction = painted;
                for (const double extra : boxWidths) {
                    // A label 34.2 wide gets boxes of 35, 42.5 and 31.75. The height is twice the
                    // pixel size of the font actually found: at 19.5 px the box ends at 50, inside
                    // the canvas's 60.
                    const QRectF box(14.5, 11, std::ceil(label.width()) + extra, 2 * QFontInfo(font).pixelSize());
                    for (const auto& canvas : canvases) {
                        const auto expected = drawn(canvas, font, direction, box, [&](QPainter& p) {
                            p.drawText(box, Qt::AlignCenter, text);
                        });
                        // The painter gets a default font here, so the label has to draw with the
                        // font it was shaped in.
                        const auto actual = drawn(canvas, QFont(), direction, box, [&](QPainter& p) {
                            label.drawCentred(p, box);
                        });
                        ASSERT_EQ(actual, expected) << "box width " << box.width() << ", ratio " << canvas.ratio << ": ink at "
                                                  << inkBounds(actual) << " for " << inkBounds(expected);
                        ++compared;
                    }
                }
            }
        }
    }
    // Keeps the test from passing without having compared a single image.
    EXPECT_GT(compared, 0);
}

// A newline makes drawText break the text into two lines, which one line of prepared glyphs cannot
// reproduce. The width is still the font's advance for the unchanged text.
TEST(ShapedLabelTest, TextDrawTextRewritesIsDrawnByItAndStillMatches) {
    testsupport::qtApplication();
    const QFont font = app::QtTextMeasurer::font({13, 400});
    for (const QString& text : {QString("two\nlines"), QString("tab\there"), QString("trailing "), QString("")}) {
        SCOPED_TRACE(text.toStdString());
        const ShapedLabel label(text, font, Qt::LeftToRight);
        EXPECT_DOUBLE_EQ(label.width(), QFontMetricsF(font).horizontalAdvance(text));
        const QRectF box(10, 10, 120, 40);
        const auto expected =
            drawn({}, font, Qt::LeftToRight, box, [&](QPainter& p) { p.drawText(box, Qt::AlignCenter, text); });
        const auto actual = drawn({}, QFont(), Qt::LeftToRight, box, [&](QPainter& p) { label.drawCentred(p, box); });
        EXPECT_EQ(actual, expected);
    }
}

// Each stale case differs from the label in one property, so a failure names the property that the
// match ignored.
TEST(ShapedLabelTest, AnotherTextFontSizeWeightFamilyOrDirectionIsNotItsShape) {
    testsupport::qtApplication();
    const QFont font = app::QtTextMeasurer::font({13, 400});
    const ShapedLabel label("alpha", font, Qt::LeftToRight);
    EXPECT_TRUE(label.isShapeOf("alpha", app::QtTextMeasurer::font({13, 400}), Qt::LeftToRight))
        << "an equal font made again";
    // A copy that differs in family alone. The case needs the system's fixed-pitch family to be
    // another than the text font's, or the label would rightly match.
    QFont otherFamily = font;
    otherFamily.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    struct Case {
        const char* name;
        QString text;
        QFont font;
        Qt::LayoutDirection direction;
    };
    const Case stale[] = {
        {"text", "alphabet", font, Qt::LeftToRight},
        {"size", "alpha", app::QtTextMeasurer::font({14, 400}), Qt::LeftToRight},
        {"weight", "alpha", app::QtTextMeasurer::font({13, 500}), Qt::LeftToRight},
        {"family", "alpha", otherFamily, Qt::LeftToRight},
        {"direction", "alpha", font, Qt::RightToLeft},
    };
    for (const auto& c : stale) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(label.isShapeOf(c.text, c.font, c.direction));
    }
}

}  // namespace
