#pragma once

#include <QGlyphRun>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct hb_buffer_t;
struct hb_face_t;
struct hb_font_t;

class QRawFont;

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
    /// What shaping changed of a glyph beside its own advance, in 64ths of a pixel: kerning
    /// (`advance`) and placement (`x`, `y` upwards, marks over their base).
    struct Adjustment {
        std::int32_t advance = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    /// A shaped word: its glyphs in drawing order and how each was adjusted.
    struct Shape {
        std::vector<std::uint32_t> glyphs;
        std::vector<Adjustment> adjustments;
    };
    /// A shape laid out with the advances Qt's font engine gives its glyphs, as Qt's own shaping
    /// takes them, so it is drawn where Qt's layout would draw it; `advance` is set to its whole
    /// advance. Main thread.
    static QGlyphRun glyphRun(const Shape& shape, const QRawFont& font, double& advance);

    /// The shaper of a font's face as Qt draws it (`QRawFont::fromFont`), null when that face
    /// cannot be shaped here (tables too large to copy cheaply, a variable font, Apple's layout
    /// tables).
    static std::shared_ptr<const WordShaper> of(const QRawFont& font);
    ~WordShaper();
    WordShaper(const WordShaper&) = delete;
    WordShaper& operator=(const WordShaper&) = delete;

    /// `text` shaped, or nothing when Qt's layout must shape it (see the class).
    std::optional<Shape> shape(const QString& text) const;

private:
    struct Tables;
    WordShaper(std::unique_ptr<Tables> tables, double pixelSize);

    std::unique_ptr<Tables> tables_;
    hb_face_t* face_ = nullptr;
    hb_font_t* hbFont_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;  // cleared for each word
};

}  // namespace app
