#include "QuorinAction/UI/Popup/Views/WordShaper.hpp"

#include "QuorinAction/UI/Popup/Views/PairwiseCharacters.hpp"

#include <QByteArray>
#include <QRawFont>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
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
/// Glyphs below this have their advances kept once asked.
constexpr std::uint32_t kMostKeptAdvances = 2048;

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
    return std::shared_ptr<const WordShaper>(new WordShaper(std::move(tables), raw));
}

WordShaper::WordShaper(std::unique_ptr<Tables> tables, const QRawFont& raw) : tables_(std::move(tables)), raw_(raw) {
    face_ = hb_face_create_for_tables(&Tables::reference, tables_.get(), nullptr);
    hbFont_ = hb_font_create(face_);
    // In 64ths of a pixel, as Qt positions glyphs.
    const int scale = static_cast<int>(std::lround(raw.pixelSize() * 64));
    hb_font_set_scale(hbFont_, scale, scale);
    buffer_ = hb_buffer_create();
    language_ = hb_language_get_default();
    hb_segment_properties_t latin = HB_SEGMENT_PROPERTIES_DEFAULT;
    latin.direction = HB_DIRECTION_LTR;
    latin.script = HB_SCRIPT_LATIN;
    latin.language = language_;
    latinPlan_ = hb_shape_plan_create_cached(face_, &latin, nullptr, 0, nullptr);
    pairwise_ = pairwiseCharacters(face_, latinPlan_);
    for (char16_t c = 0; c < pairwise_.size(); ++c) {
        hb_codepoint_t glyph = 0;
        if (pairwise_.test(c) && hb_font_get_nominal_glyph(hbFont_, c, &glyph)) nominal_[c] = static_cast<std::uint16_t>(glyph);
    }
}

WordShaper::~WordShaper() {
    hb_shape_plan_destroy(latinPlan_);
    hb_buffer_destroy(buffer_);
    hb_font_destroy(hbFont_);
    hb_face_destroy(face_);
}

std::optional<WordShaper::Run> WordShaper::shape(const QString& text) const {
    if (laysOutFromPairs(text)) {
        if (auto run = fromPairs(text)) return run;
    }
    return shapeWhole(text);
}

bool WordShaper::laysOutFromPairs(const QString& text) const {
    return text.size() >= 2 && std::ranges::all_of(text, [&](QChar c) {
               return c.unicode() < pairwise_.size() && pairwise_.test(c.unicode());
           });
}

std::optional<WordShaper::Run> WordShaper::shapeWhole(const QString& text) const {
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

    shapeInBuffer(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()), script);
    unsigned count = 0;
    const auto* infos = hb_buffer_get_glyph_infos(buffer_, &count);
    const auto* positions = hb_buffer_get_glyph_positions(buffer_, &count);
    QList<quint32> glyphs;
    QList<QPointF> placed;
    glyphs.reserve(count);
    placed.reserve(count);
    // Summed in 64ths of a pixel, as Qt's layout sums its fixed-point advances.
    std::int64_t x = 0;
    for (unsigned i = 0; i < count; ++i) {
        const auto glyph = infos[i].codepoint;
        if (glyph == 0) return std::nullopt;  // not in this font: Qt's layout takes another
        const auto advances = advancesOf(glyph);
        glyphs.push_back(glyph);
        placed.emplace_back(double(x + positions[i].x_offset) / 64, double(-positions[i].y_offset) / 64);
        // Kerning is what HarfBuzz added to the glyph's own advance: Qt's shaping adds it to the
        // advance its engine gives, which rounds apart from HarfBuzz's by a 64th of a pixel.
        x += advances.qt + (positions[i].x_advance - advances.harfBuzz);
    }
    return run(std::move(glyphs), std::move(placed), x);
}

std::optional<WordShaper::Run> WordShaper::fromPairs(const QString& text) const {
    QList<quint32> glyphs;
    QList<QPointF> placed;
    glyphs.reserve(text.size());
    placed.reserve(text.size());
    std::int64_t x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = text[i].unicode();
        const auto glyph = nominal_[c];
        std::int32_t kerning = 0;
        if (i + 1 < text.size()) {
            const auto pair = pairKerning(c, text[i + 1].unicode());
            if (!pair) return std::nullopt;
            kerning = *pair;
        }
        glyphs.push_back(glyph);
        placed.emplace_back(double(x) / 64, 0.0);
        x += advancesOf(glyph).qt + kerning;
    }
    return run(std::move(glyphs), std::move(placed), x);
}

std::optional<std::int32_t> WordShaper::pairKerning(char16_t first, char16_t second) const {
    constexpr std::size_t kSide = 0x7F - 0x21;
    if (kerning_.empty()) kerning_.assign(kSide * kSide, kKerningUnknown);
    auto& kept = kerning_[std::size_t(first - 0x21) * kSide + std::size_t(second - 0x21)];
    if (kept == kKerningUnknown) {
        // Shaped once, and checked to be what the lookups' reading promised: the nominal glyphs,
        // the second neither moved nor kerned.
        const char16_t pair[] = {first, second};
        shapeInBuffer(pair, 2, HB_SCRIPT_LATIN);
        unsigned count = 0;
        const auto* infos = hb_buffer_get_glyph_infos(buffer_, &count);
        const auto* positions = hb_buffer_get_glyph_positions(buffer_, &count);
        kept = kNotPairwise;
        if (count == 2 && infos[0].codepoint == nominal_[first] && infos[1].codepoint == nominal_[second] &&
            positions[0].x_offset == 0 && positions[0].y_offset == 0 && positions[1].x_offset == 0 &&
            positions[1].y_offset == 0 && positions[1].x_advance == advancesOf(nominal_[second]).harfBuzz) {
            const auto kerning = positions[0].x_advance - advancesOf(nominal_[first]).harfBuzz;
            if (kerning > INT16_MIN + 1 && kerning <= INT16_MAX) kept = static_cast<std::int16_t>(kerning);
        }
    }
    if (kept == kNotPairwise) return std::nullopt;
    return kept;
}

void WordShaper::shapeInBuffer(const char16_t* text, int length, std::uint32_t script) const {
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_utf16(buffer_, reinterpret_cast<const std::uint16_t*>(text), length, 0, -1);
    hb_segment_properties_t properties = HB_SEGMENT_PROPERTIES_DEFAULT;
    properties.direction = HB_DIRECTION_LTR;
    properties.script = static_cast<hb_script_t>(script);
    properties.language = language_;
    hb_buffer_set_segment_properties(buffer_, &properties);
    hb_buffer_set_flags(buffer_, hb_buffer_flags_t(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
    if (script == HB_SCRIPT_LATIN) {
        hb_shape_plan_execute(latinPlan_, hbFont_, buffer_, nullptr, 0);
    } else {
        hb_shape(hbFont_, buffer_, nullptr, 0);
    }
}

WordShaper::Run WordShaper::run(QList<quint32> glyphs, QList<QPointF> positions, std::int64_t advance) const {
    Run run;
    run.advance = double(advance) / 64;
    run.glyphs.setRawFont(raw_);
    run.glyphs.setGlyphIndexes(glyphs);
    run.glyphs.setPositions(positions);
    return run;
}

WordShaper::Advances WordShaper::advancesOf(std::uint32_t glyph) const {
    const auto asked = [&] {
        const auto qt = raw_.advancesForGlyphIndexes(QList<quint32>{glyph});
        return Advances{.qt = qt.isEmpty() ? 0 : static_cast<std::int32_t>(std::lround(qt.front().x() * 64)),
                        .harfBuzz = hb_font_get_glyph_h_advance(hbFont_, glyph),
                        .known = true};
    };
    // The low glyphs are the alphabets words are mostly in; a kept table of a whole large font
    // would outweigh what it saves.
    if (glyph >= kMostKeptAdvances) return asked();
    if (glyph >= advances_.size()) advances_.resize(std::size_t(glyph) + 1);
    auto& kept = advances_[glyph];
    if (!kept.known) kept = asked();
    return kept;
}

}  // namespace app
