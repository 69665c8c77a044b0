// Words shaped through HarfBuzz for the completion strip get the glyphs Qt's layout gives them, at
// its positions, and draw what drawText draws; what only Qt's layout does (other fonts, mixed
// directions, invisible characters) is left to it.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/ShapedLabel.hpp"
#include "QuorinAction/UI/Popup/Views/WordShaper.hpp"

namespace {

using app::WordShaper;

/// Qt's own shaping of a word: its one glyph run, laid out as drawText lays out a line.
QGlyphRun qtShape(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    return runs.size() == 1 ? runs.front() : QGlyphRun();
}

QImage drawnWord(const QFont& font, const std::function<void(QPainter&, const QRectF&)>& draw) {
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20, 217));
    draw(painter, QRectF(10.5, 6, 140, 28));
    return image;
}

TEST(WordShaperTest, ShapesAndDrawsPlainWordsAsQtsLayoutDoes) {
    testsupport::qtApplication();
    // Kerning pairs, ligature candidates, composed and decomposed accents, other left-to-right
    // scripts, digits and punctuation inside a word.
    const std::vector<QString> words = {"selected", "AVATAR", "Toyota", "office", "fluffier", "naïve", "cafe\u0301",
                                        "λόγος",    "слово",  "it's",   "x",      "co-op",    "1990s"};
    const app::TextFont fonts[] = {{13, 400}, {13 * 0.925, 400}, {13 * 1.5, 400}, {13, 500}, {13, 400, true}};
    int shaped = 0;
    for (const auto& textFont : fonts) {
        const QFont font = app::QtTextMeasurer::font(textFont);
        const QRawFont raw = QRawFont::fromFont(font);
        const auto shaper = WordShaper::of(raw);
        ASSERT_TRUE(shaper) << "the test machine's fonts are plain OpenType fonts";
        for (const auto& word : words) {
            SCOPED_TRACE(word.toStdString() + " at " + std::to_string(textFont.pixelSize) + " px, weight " +
                         std::to_string(textFont.weight) + (textFont.monospaced ? ", monospaced" : ""));
            const auto qt = qtShape(word, font);
            const auto shape = shaper->shape(word);
            if (qt.rawFont() != raw) {
                // Qt took another font for some character: so must its layout, not the shaper.
                EXPECT_FALSE(shape);
                continue;
            }
            ASSERT_TRUE(shape);
            ++shaped;
            double advance = 0;
            const auto run = WordShaper::glyphRun(*shape, raw, advance);
            EXPECT_EQ(run.glyphIndexes(), qt.glyphIndexes());
            const auto baseline = qt.positions().front().y();
            QList<QPointF> expectedPositions;
            for (const auto& point : qt.positions()) expectedPositions.emplace_back(point.x(), point.y() - baseline);
            EXPECT_EQ(run.positions(), expectedPositions);
            EXPECT_DOUBLE_EQ(advance, QFontMetricsF(font).horizontalAdvance(word));

            // Drawn as the strip draws it, it is what drawText draws.
            const app::ShapedLabel label(word, font, run, advance);
            const auto expected = drawnWord(font, [&](QPainter& p, const QRectF& box) {
                p.drawText(box, Qt::AlignCenter, word);
            });
            const auto actual = drawnWord(QFont(), [&](QPainter& p, const QRectF& box) { label.drawCentred(p, box); });
            EXPECT_EQ(actual, expected);
        }
    }
    EXPECT_GT(shaped, 40);
}

TEST(WordShaperTest, LeavesToQtsLayoutWhatOnlyItDoes) {
    testsupport::qtApplication();
    const auto shaper = WordShaper::of(QRawFont::fromFont(app::QtTextMeasurer::font({13, 400})));
    ASSERT_TRUE(shaper);
    struct Case {
        const char* why;
        QString text;
    };
    const Case cases[] = {
        {"right to left", "שלום"},
        {"joined right to left", "مرحبا"},
        {"two scripts", "alphaβ"},
        {"a character of no installed font's, or of another font", "漢字"},
        {"an invisible joiner", "a\u200Db"},
        {"a soft hyphen", "co\u00ADop"},
        {"a control character", "a\tb"},
        {"a space at its end", "word "},
        {"a space at its start", " word"},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(shaper->shape(c.text));
    }
}

}  // namespace
