#pragma once

#include <QGlyphRun>
#include <QRawFont>
#include <QString>

#include <array>
#include <bitset>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct hb_buffer_t;
struct hb_face_t;
struct hb_font_t;
struct hb_language_impl_t;
struct hb_shape_plan_t;
using hb_language_t = const hb_language_impl_t*;

namespace app {

/// Shapes single words of one font through HarfBuzz itself, for the bar's completion strip:
/// Qt's text layout around the same shaping (itemizing, line breaking, its engine's bookkeeping)
/// costs as much again as the shaping, and a showing of new words shapes four of them. The
/// font's tables are copied once from the font engine Qt draws with, so the glyphs are those Qt
/// would pick. Only a word that needs nothing else is shaped: every character in the font, one
/// script, left to right; anything else is left to Qt's layout, which falls back to other fonts
/// and orders mixed directions. Main thread (it reuses one buffer).
class WordShaper final {
public:
    /// A shaped word laid out with the advances Qt's font engine gives its glyphs plus what
    /// HarfBuzz's kerning added, as Qt's own shaping takes them, so it is drawn where Qt's layout
    /// would draw it: its glyphs in the shaper's raw font, and its whole advance.
    struct Run {
        QGlyphRun glyphs;
        double advance = 0;
    };

    /// The shaper of a font's face as Qt draws it (`QRawFont::fromFont`), null when that face
    /// cannot be shaped here (tables too large to copy cheaply, a variable font, Apple's layout
    /// tables).
    static std::shared_ptr<const WordShaper> of(const QRawFont& font);
    ~WordShaper();
    WordShaper(const WordShaper&) = delete;
    WordShaper& operator=(const WordShaper&) = delete;

    /// `text` shaped, or nothing when Qt's layout must shape it (see the class). A word of the
    /// face's pairwise characters (`pairwiseCharacters`) is laid out from its adjacent pairs,
    /// each shaped once and kept, rather than shaped whole: HarfBuzz walks all its lookups for
    /// every word, and what the strip shows is mostly new words of the same letters.
    std::optional<Run> shape(const QString& text) const;
    /// `text` shaped whole, as `shape` does a word it does not lay out from pairs; they agree.
    std::optional<Run> shapeWhole(const QString& text) const;
    /// Whether `shape` lays `text` out from its pairs.
    bool laysOutFromPairs(const QString& text) const;

private:
    struct Tables;
    /// A glyph's advance as Qt's engine gives it and as HarfBuzz does, in 64ths of a pixel.
    struct Advances {
        std::int32_t qt = 0;
        std::int32_t harfBuzz = 0;
        bool known = false;
    };
    WordShaper(std::unique_ptr<Tables> tables, const QRawFont& raw);
    /// The glyph's advances, kept once asked: Qt's engine loads a glyph to give its advance, and
    /// the strip's new words mostly reuse the glyphs of the last ones.
    Advances advancesOf(std::uint32_t glyph) const;
    std::optional<Run> fromPairs(const QString& text) const;
    /// What HarfBuzz adds to the first glyph's advance beside the second, or nothing when the
    /// pair does not shape as a pair should (then its words are shaped whole).
    std::optional<std::int32_t> pairKerning(char16_t first, char16_t second) const;
    /// Shapes into the buffer; `script` is HarfBuzz's tag of it.
    void shapeInBuffer(const char16_t* text, int length, std::uint32_t script) const;
    Run run(QList<quint32> glyphs, QList<QPointF> positions, std::int64_t advance) const;

    static constexpr std::int16_t kKerningUnknown = INT16_MIN;
    static constexpr std::int16_t kNotPairwise = INT16_MIN + 1;

    std::unique_ptr<Tables> tables_;
    QRawFont raw_;
    hb_face_t* face_ = nullptr;
    hb_font_t* hbFont_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;  // cleared for each word
    /// Made once: HarfBuzz otherwise looks its plan up (and computes the key) for every word.
    hb_shape_plan_t* latinPlan_ = nullptr;
    hb_language_t language_ = nullptr;
    mutable std::vector<Advances> advances_;  // by glyph, grown to the largest one asked
    std::bitset<128> pairwise_;
    std::array<std::uint16_t, 128> nominal_{};  // the pairwise characters' glyphs
    /// By pair of printable characters, in 64ths of a pixel; made at the first pair asked.
    mutable std::vector<std::int16_t> kerning_;
};

}  // namespace app
