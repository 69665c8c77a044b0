// Words shaped through HarfBuzz for the completion strip get the glyphs Qt's layout gives them, at
// its positions, and draw what drawText draws, whether shaped whole or laid out from their pairs;
// what only Qt's layout does (other fonts, mixed directions, invisible characters) is left to it.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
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
            const auto result = shaper->shape(word);
            if (qt.rawFont() != raw) {
                // Qt took another font for some character: so must its layout, not the shaper.
                EXPECT_FALSE(result);
                continue;
            }
            ASSERT_TRUE(result);
            ++shaped;
            const auto& [run, advance] = *result;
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

/// The dictionary's words of printable ASCII, every `step`th one.
std::vector<QString> dictionaryWords(int step) {
    QFile file("/usr/share/hunspell/en_US.dic");
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::vector<QString> words;
    int line = 0;
    while (!file.atEnd()) {
        const auto entry = QString::fromUtf8(file.readLine()).trimmed().section('/', 0, 0);
        if (line++ == 0 || line % step != 0) continue;  // the first line counts the entries
        if (std::ranges::all_of(entry, [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; })) {
            words.push_back(entry);
        }
    }
    return words;
}

TEST(WordShaperTest, LaysOutWordsFromTheirPairsExactlyAsShapingThemWhole) {
    testsupport::qtApplication();
    const auto words = dictionaryWords(8);
    ASSERT_GT(words.size(), 8000u) << "the US English dictionary is installed";
    // The strip's own font first, then each face the machine has (TrueType and CFF outlines,
    // with and without ligatures).
    std::vector<QFont> fonts = {app::QtTextMeasurer::font({13, 400})};
    for (const auto& family : QFontDatabase::families()) {
        fonts.emplace_back(family);
        fonts.back().setPixelSize(13);
    }
    std::set<std::pair<QString, QString>> seen;
    for (const auto& font : fonts) {
        const auto raw = QRawFont::fromFont(font);
        if (!seen.emplace(raw.familyName(), raw.styleName()).second) continue;
        const auto shaper = WordShaper::of(raw);
        if (!shaper) continue;
        std::size_t fromPairs = 0;
        for (const auto& word : words) {
            SCOPED_TRACE(raw.familyName().toStdString() + ": " + word.toStdString());
            const auto shaped = shaper->shape(word);
            const auto whole = shaper->shapeWhole(word);
            ASSERT_EQ(bool(shaped), bool(whole));
            if (!whole) continue;
            ASSERT_EQ(shaped->glyphs.glyphIndexes(), whole->glyphs.glyphIndexes());
            ASSERT_EQ(shaped->glyphs.positions(), whole->glyphs.positions());
            ASSERT_EQ(shaped->advance, whole->advance);
            if (shaper->laysOutFromPairs(word)) ++fromPairs;
        }
        if (seen.size() == 1) {
            EXPECT_GT(fromPairs, words.size() / 2) << "the strip's font kerns its letters by pairs";
        }
    }
    EXPECT_GT(seen.size(), 3u);
}

/// Big-endian bytes of OpenType tables.
struct Bytes {
    QByteArray data;
    Bytes& u16(unsigned value) {
        data.append(char(value >> 8)).append(char(value & 0xFF));
        return *this;
    }
    Bytes& u32(std::uint32_t value) { return u16(value >> 16).u16(value & 0xFFFF); }
    Bytes& tag(const char* name) {
        data.append(name, 4);
        return *this;
    }
};

/// A substitution table of one contextual alternate: `replaced` becomes `by` after `before` and
/// ahead of `after`.
QByteArray contextualAlternate(unsigned before, unsigned replaced, unsigned after, unsigned by) {
    Bytes gsub;
    gsub.u16(1).u16(0).u16(10).u16(30).u16(44);               // header: scripts, features, lookups
    gsub.u16(1).tag("DFLT").u16(8).u16(4).u16(0);             // one script, its default system
    gsub.u16(0).u16(0xFFFF).u16(1).u16(0);                    //   which has feature 0
    gsub.u16(1).tag("calt").u16(8).u16(0).u16(1).u16(1);      // feature 0: lookup 1
    gsub.u16(2).u16(6).u16(28);                               // two lookups
    gsub.u16(1).u16(0).u16(1).u16(8);                         // lookup 0: a single substitution
    gsub.u16(2).u16(8).u16(1).u16(by).u16(1).u16(1).u16(replaced);
    gsub.u16(6).u16(0).u16(1).u16(8);                         // lookup 1: chained, by coverages
    gsub.u16(3).u16(1).u16(20).u16(1).u16(26).u16(1).u16(32).u16(1).u16(0).u16(0);
    gsub.u16(1).u16(1).u16(before).u16(1).u16(1).u16(replaced).u16(1).u16(1).u16(after);
    return gsub.data;
}

/// The strip's font with its substitutions replaced by `gsub`, as a font file.
QRawFont withSubstitutions(const QRawFont& font, const QByteArray& gsub) {
    std::vector<std::pair<QByteArray, QByteArray>> tables;
    for (const char* tag : {"CFF ", "GDEF", "GPOS", "GSUB", "OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head",
                            "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"}) {
        auto bytes = QByteArray(tag) == "GSUB" ? gsub : font.fontTable(tag);
        if (!bytes.isEmpty()) tables.emplace_back(tag, bytes);
    }
    Bytes file;
    file.u32(font.fontTable("CFF ").isEmpty() ? 0x00010000 : 0x4F54544F).u16(unsigned(tables.size())).u16(0).u16(0).u16(0);
    std::uint32_t offset = 12 + 16 * std::uint32_t(tables.size());
    for (const auto& [tag, bytes] : tables) {
        file.tag(tag.constData()).u32(0).u32(offset).u32(std::uint32_t(bytes.size()));
        offset += (std::uint32_t(bytes.size()) + 3) & ~3u;
    }
    for (const auto& [tag, bytes] : tables) {
        file.data.append(bytes);
        while (file.data.size() % 4) file.data.append('\0');
    }
    return QRawFont(file.data, font.pixelSize());
}

TEST(WordShaperTest, ShapesWholeTheWordsALookupCouldChangeByTheirContext) {
    testsupport::qtApplication();
    const auto font = QRawFont::fromFont(app::QtTextMeasurer::font({13, 400}));
    const auto glyph = [&](const QString& c) { return font.glyphIndexesForString(c).value(0); };
    const auto a = glyph("a"), b = glyph("b"), c = glyph("c"), z = glyph("z"), acute = glyph(QString(QChar(0x301)));
    ASSERT_TRUE(a && b && c && z && acute && acute != a);

    // "a" between "c" and "b" becomes "z": shaped as pairs, "ca" and "ab" would each keep it.
    {
        const auto shaper = WordShaper::of(withSubstitutions(font, contextualAlternate(c, a, b, z)));
        ASSERT_TRUE(shaper);
        EXPECT_FALSE(shaper->laysOutFromPairs("cabin"));
        EXPECT_TRUE(shaper->laysOutFromPairs("dog"));
        const auto shaped = shaper->shape("cabin");
        ASSERT_TRUE(shaped);
        EXPECT_EQ(shaped->glyphs.glyphIndexes().value(1), z);
        EXPECT_EQ(shaped->glyphs.glyphIndexes(), shaper->shapeWhole("cabin")->glyphs.glyphIndexes());
    }
    // After "c" and ahead of a combining accent, no word of plain letters has it.
    {
        const auto shaper = WordShaper::of(withSubstitutions(font, contextualAlternate(c, a, acute, z)));
        ASSERT_TRUE(shaper);
        EXPECT_TRUE(shaper->laysOutFromPairs("cabin"));
        const auto shaped = shaper->shape("cabin");
        ASSERT_TRUE(shaped);
        EXPECT_EQ(shaped->glyphs.glyphIndexes().value(1), a);
        EXPECT_EQ(shaped->glyphs.positions(), shaper->shapeWhole("cabin")->glyphs.positions());
    }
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
