#include "QuorinAction/UI/Popup/Views/WordShaper.hpp"

#include <QByteArray>
#include <QRawFont>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace app {

namespace {

/// What HarfBuzz reads to shape with OpenType layout and measure horizontally.
constexpr std::array<std::string_view, 9> kShapingTables = {"cmap", "head", "hhea", "hmtx", "maxp",
                                                            "OS/2", "GDEF", "GSUB", "GPOS"};
/// Tables whose presence means HarfBuzz would shape otherwise than from the ones above: font
/// variations and Apple's layout.
constexpr std::array<std::string_view, 5> kUnsupportedTables = {"fvar", "morx", "mort", "kerx", "trak"};
/// A copy beyond this (a font for East Asian scripts) costs more memory than the strip saves.
constexpr qsizetype kMostCopied = 256 * 1024;

hb_tag_t tagOf(std::string_view name) { return HB_TAG(name[0], name[1], name[2], name[3]); }

QByteArray tableOf(const QRawFont& font, std::string_view name) {
    const char tag[5] = {name[0], name[1], name[2], name[3], '\0'};
    return font.fontTable(tag);
}

/// Characters Qt's layout treats its own way before shaping (controls, line and paragraph
/// separators, invisible formatting), or measures apart (spaces at either end).
bool needsQtLayout(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xAD;
}

}  // namespace

struct WordShaper::Tables {
    std::vector<std::pair<hb_tag_t, QByteArray>> copies;

    static hb_blob_t* reference(hb_face_t*, hb_tag_t tag, void* data) {
        const auto& tables = *static_cast<const Tables*>(data);
        for (const auto& [copied, bytes] : tables.copies) {
            if (copied == tag) {
                return hb_blob_create(bytes.constData(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                      nullptr, nullptr);
            }
        }
        return nullptr;  // an empty blob: the table is absent
    }
};

std::shared_ptr<const WordShaper> WordShaper::of(const QRawFont& raw) {
    if (!raw.isValid() || raw.pixelSize() <= 0) return nullptr;
    for (const auto name : kUnsupportedTables) {
        if (!tableOf(raw, name).isEmpty()) return nullptr;
    }
    auto tables = std::make_unique<Tables>();
    qsizetype copied = 0;
    for (const auto name : kShapingTables) {
        auto bytes = tableOf(raw, name);
        if (bytes.isEmpty()) continue;
        copied += bytes.size();
        tables->copies.emplace_back(tagOf(name), std::move(bytes));
    }
    // Without positioning tables, HarfBuzz kerns from the older table, as Qt's shaping does.
    if (tableOf(raw, "GPOS").isEmpty()) {
        if (auto kern = tableOf(raw, "kern"); !kern.isEmpty()) {
            copied += kern.size();
            tables->copies.emplace_back(tagOf("kern"), std::move(kern));
        }
    }
    if (copied > kMostCopied || tables->copies.empty()) return nullptr;
    return std::shared_ptr<const WordShaper>(new WordShaper(std::move(tables), raw.pixelSize()));
}

WordShaper::WordShaper(std::unique_ptr<Tables> tables, double pixelSize) : tables_(std::move(tables)) {
    face_ = hb_face_create_for_tables(&Tables::reference, tables_.get(), nullptr);
    hbFont_ = hb_font_create(face_);
    // In 64ths of a pixel, as Qt positions glyphs.
    const int scale = static_cast<int>(std::lround(pixelSize * 64));
    hb_font_set_scale(hbFont_, scale, scale);
    buffer_ = hb_buffer_create();
}

WordShaper::~WordShaper() {
    hb_buffer_destroy(buffer_);
    hb_font_destroy(hbFont_);
    hb_face_destroy(face_);
}

std::optional<WordShaper::Shape> WordShaper::shape(const QString& text) const {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
    // One script (characters common to all take the word's), laid out left to right. ASCII is
    // Latin or common to all, and needs no look-up.
    hb_script_t script = HB_SCRIPT_LATIN;
    const bool ascii = std::ranges::all_of(text, [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    if (!ascii) {
        auto* unicode = hb_unicode_funcs_get_default();
        script = HB_SCRIPT_COMMON;
        for (const char32_t c : text.toUcs4()) {
            if (needsQtLayout(c)) return std::nullopt;
            const auto own = hb_unicode_script(unicode, c);
            if (own == HB_SCRIPT_COMMON || own == HB_SCRIPT_INHERITED || own == HB_SCRIPT_UNKNOWN) continue;
            if (script != HB_SCRIPT_COMMON && own != script) return std::nullopt;
            script = own;
        }
        if (script == HB_SCRIPT_COMMON) script = HB_SCRIPT_LATIN;
        // Right-to-left scripts, and right-to-left characters common to several, are ordered by
        // Qt's bidirectional pass: none are let through.
        if (hb_script_get_horizontal_direction(script) != HB_DIRECTION_LTR || text.isRightToLeft()) return std::nullopt;
    }

    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_utf16(buffer_, reinterpret_cast<const std::uint16_t*>(text.utf16()), static_cast<int>(text.size()),
                        0, -1);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer_, script);
    hb_buffer_set_language(buffer_, hb_language_get_default());
    hb_buffer_set_flags(buffer_, hb_buffer_flags_t(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
    hb_shape(hbFont_, buffer_, nullptr, 0);


    unsigned count = 0;
    const auto* infos = hb_buffer_get_glyph_infos(buffer_, &count);
    const auto* positions = hb_buffer_get_glyph_positions(buffer_, &count);
    Shape shape;
    shape.glyphs.reserve(count);
    shape.adjustments.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const auto glyph = infos[i].codepoint;
        if (glyph == 0) return std::nullopt;  // not in this font: Qt's layout takes another
        shape.glyphs.push_back(glyph);
        // Kerning as what was added to the glyph's own advance: Qt's shaping adds it to the
        // advance its engine gives, which rounds apart from HarfBuzz's by a 64th of a pixel.
        shape.adjustments.push_back({positions[i].x_advance - hb_font_get_glyph_h_advance(hbFont_, glyph),
                                     positions[i].x_offset, positions[i].y_offset});
    }
    return shape;
}

QGlyphRun WordShaper::glyphRun(const Shape& shape, const QRawFont& font, double& advance) {
    const QList<quint32> glyphs(shape.glyphs.begin(), shape.glyphs.end());
    const auto advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    // Summed in 64ths of a pixel, as Qt's layout sums its fixed-point advances.
    std::int64_t x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const auto& adjusted = shape.adjustments[std::size_t(i)];
        positions.emplace_back(double(x + adjusted.x) / 64, double(-adjusted.y) / 64);
        x += std::lround(advances[i].x() * 64) + adjusted.advance;
    }
    advance = double(x) / 64;
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}

}  // namespace app
