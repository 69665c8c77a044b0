#include "QuorinAction/UI/Popup/Views/PairwiseCharacters.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace app {

namespace {

/// An OpenType layout table read with bounds checked: a read past its end gives 0 and marks it
/// malformed, so a broken font only loses the pairwise layout.
class Table {
public:
    Table(hb_face_t* face, hb_tag_t tag) : blob_(hb_face_reference_table(face, tag)) {
        unsigned length = 0;
        data_ = hb_blob_get_data(blob_, &length);
        length_ = length;
    }
    ~Table() { hb_blob_destroy(blob_); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool empty() const { return length_ == 0; }
    bool malformed() const { return malformed_; }
    void markMalformed() { malformed_ = true; }

    std::uint16_t u16(std::size_t at) {
        if (at + 2 > length_) {
            malformed_ = true;
            return 0;
        }
        return static_cast<std::uint16_t>((std::uint8_t(data_[at]) << 8) | std::uint8_t(data_[at + 1]));
    }
    std::uint32_t u32(std::size_t at) { return (std::uint32_t(u16(at)) << 16) | u16(at + 2); }

    /// The glyph's index in the coverage table at `at`, if it is covered. Its glyphs and ranges
    /// are sorted, so a mark coverage of hundreds of glyphs is searched, not walked.
    std::optional<unsigned> coverageIndex(std::size_t at, std::uint16_t glyph) {
        const auto format = u16(at);
        const unsigned count = u16(at + 2);
        if (format == 1) {
            const auto index = lowerBound(count, [&](unsigned i) { return u16(at + 4 + 2 * std::size_t(i)) < glyph; });
            if (index < count && u16(at + 4 + 2 * std::size_t(index)) == glyph) return index;
        } else if (format == 2) {
            const auto range = rangeOf(at + 4, count, glyph);
            if (range) return u16(*range + 4) + unsigned(glyph - u16(*range));
        } else {
            malformed_ = true;
        }
        return std::nullopt;
    }

    /// The glyph's class in the class definition at `at` (0 for a glyph it does not list).
    std::uint16_t classOf(std::size_t at, std::uint16_t glyph) {
        const auto format = u16(at);
        if (format == 1) {
            const auto start = u16(at + 2), count = u16(at + 4);
            return glyph >= start && glyph - start < count ? u16(at + 6 + 2 * std::size_t(glyph - start)) : 0;
        }
        if (format == 2) {
            const auto range = rangeOf(at + 4, u16(at + 2), glyph);
            return range ? u16(*range + 4) : 0;
        }
        malformed_ = true;
        return 0;
    }

private:
    /// The first of `count` entries for which `before` is false.
    template <typename Before>
    static unsigned lowerBound(unsigned count, Before before) {
        unsigned low = 0, high = count;
        while (low < high) {
            const auto middle = low + (high - low) / 2;
            if (before(middle)) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

    /// The range record (start, end, value; sorted by start) at `first` that holds `glyph`.
    std::optional<std::size_t> rangeOf(std::size_t first, unsigned count, std::uint16_t glyph) {
        const auto record = [&](unsigned i) { return first + 6 * std::size_t(i); };
        const auto index = lowerBound(count, [&](unsigned i) { return u16(record(i) + 2) < glyph; });
        if (index < count && u16(record(index)) <= glyph && glyph <= u16(record(index) + 2)) return record(index);
        return std::nullopt;
    }

    hb_blob_t* blob_;
    const char* data_ = nullptr;
    std::size_t length_ = 0;
    bool malformed_ = false;
};

/// Reads one table's lookups for what they could do to words of the candidate glyphs.
class LookupReader {
public:
    LookupReader(Table& table, bool positioning, const std::set<std::uint16_t>& candidates,
                 std::set<std::uint16_t>& touched)
        : table_(table), positioning_(positioning), candidates_(candidates), touched_(touched) {}

    /// False when the lookup is beyond this reading (so no character is pairwise).
    bool read(unsigned index) {
        const std::size_t list = table_.u16(8);
        if (index >= table_.u16(list)) return false;
        const std::size_t lookup = list + table_.u16(list + 2 + 2 * std::size_t(index));
        const auto type = table_.u16(lookup);
        const auto flags = table_.u16(lookup + 2);
        const unsigned subtables = table_.u16(lookup + 4);
        for (unsigned i = 0; i < subtables; ++i) {
            std::size_t subtable = lookup + table_.u16(lookup + 6 + 2 * std::size_t(i));
            auto own = type;
            if (own == (positioning_ ? 9 : 7)) {  // an extension: the real subtable is further on
                own = table_.u16(subtable + 2);
                subtable += table_.u32(subtable + 4);
            }
            if (!readSubtable(own, flags, subtable) || table_.malformed()) return false;
        }
        return !table_.malformed();
    }

private:
    static constexpr std::uint16_t kIgnoreBaseGlyphs = 0x0002;

    bool readSubtable(std::uint16_t type, std::uint16_t flags, std::size_t at) {
        if (!positioning_) {
            switch (type) {
            case 1: case 2: case 3: case 4: case 8: touchCovered(at + table_.u16(at + 2)); return true;
            case 5: return readContext(at, false);
            case 6: return readContext(at, true);
            default: return false;
            }
        }
        switch (type) {
        case 1: case 3: case 4: case 5: case 6:
            // Single adjustments, cursive attachment and the marks' attachments act on the
            // covered glyph (the mark, for the last three) wherever it stands.
            touchCovered(at + table_.u16(at + 2));
            return true;
        case 2:
            // A pair that moves its second glyph as well consumes it: the next pair then starts
            // after it, so a glyph's kerning depends on more than its neighbour. A lookup that
            // skips base glyphs pairs across them.
            return table_.u16(at + 6) == 0 && !(flags & kIgnoreBaseGlyphs);
        case 7: return readContext(at, false);
        case 8: return readContext(at, true);
        default: return false;
        }
    }

    void touchCovered(std::size_t coverage) {
        for (const auto glyph : candidates_) {
            if (table_.coverageIndex(coverage, glyph)) touched_.insert(glyph);
        }
    }

    bool anyCovered(std::size_t coverage) {
        for (const auto glyph : candidates_) {
            if (table_.coverageIndex(coverage, glyph)) return true;
        }
        return false;
    }

    /// A contextual lookup acts only where one of its rules matches: a rule some position of
    /// which no candidate glyph can take never matches in a word of them. Each rule that could
    /// match touches the glyphs that can start it.
    bool readContext(std::size_t at, bool chained) {
        const auto format = table_.u16(at);
        if (format == 1) return readGlyphRules(at, chained);
        if (format == 2) return readClassRules(at, chained);
        if (format == 3) return readCoverageRule(at, chained);
        return false;
    }

    /// Rules of glyph sequences, one set per covered first glyph.
    bool readGlyphRules(std::size_t at, bool chained) {
        const std::size_t coverage = at + table_.u16(at + 2);
        const unsigned sets = table_.u16(at + 4);
        for (const auto glyph : candidates_) {
            const auto index = table_.coverageIndex(coverage, glyph);
            if (!index || *index >= sets) continue;
            const auto offset = table_.u16(at + 6 + 2 * std::size_t(*index));
            if (offset == 0) continue;
            const std::size_t set = at + offset;
            const unsigned rules = table_.u16(set);
            for (unsigned r = 0; r < rules && !touched_.contains(glyph); ++r) {
                const std::size_t rule = set + table_.u16(set + 2 + 2 * std::size_t(r));
                if (ruleCanMatch(rule, chained, candidates_, candidates_, candidates_)) touched_.insert(glyph);
            }
        }
        return true;
    }

    /// Rules of glyph classes, one set per class of the first glyph.
    bool readClassRules(std::size_t at, bool chained) {
        const std::size_t coverage = at + table_.u16(at + 2);
        const std::size_t backtrackClasses = chained ? at + table_.u16(at + 4) : 0;
        const std::size_t inputClasses = at + table_.u16(at + (chained ? 6 : 4));
        const std::size_t lookaheadClasses = chained ? at + table_.u16(at + 8) : 0;
        const std::size_t setCount = at + (chained ? 10 : 6);
        const auto classesOfCandidates = [&](std::size_t classes) {
            std::set<std::uint16_t> present;
            for (const auto glyph : candidates_) present.insert(table_.classOf(classes, glyph));
            return present;
        };
        const auto inputPresent = classesOfCandidates(inputClasses);
        const auto backtrackPresent = chained ? classesOfCandidates(backtrackClasses) : std::set<std::uint16_t>();
        const auto lookaheadPresent = chained ? classesOfCandidates(lookaheadClasses) : std::set<std::uint16_t>();
        const unsigned sets = table_.u16(setCount);
        for (const auto glyph : candidates_) {
            if (!table_.coverageIndex(coverage, glyph)) continue;
            const auto klass = table_.classOf(inputClasses, glyph);
            if (klass >= sets) continue;
            const auto offset = table_.u16(setCount + 2 + 2 * std::size_t(klass));
            if (offset == 0) continue;
            const std::size_t set = at + offset;
            const unsigned rules = table_.u16(set);
            for (unsigned r = 0; r < rules && !touched_.contains(glyph); ++r) {
                const std::size_t rule = set + table_.u16(set + 2 + 2 * std::size_t(r));
                if (ruleCanMatch(rule, chained, backtrackPresent, inputPresent, lookaheadPresent)) {
                    touched_.insert(glyph);
                }
            }
        }
        return true;
    }

    /// Whether every position after the first of the rule at `rule` (glyphs or classes, as its
    /// format has them) is one of the values present there.
    bool ruleCanMatch(std::size_t rule, bool chained, const std::set<std::uint16_t>& backtrack,
                      const std::set<std::uint16_t>& input, const std::set<std::uint16_t>& lookahead) {
        const auto allPresent = [&](std::size_t first, unsigned count, const std::set<std::uint16_t>& present) {
            for (unsigned i = 0; i < count; ++i) {
                if (!present.contains(table_.u16(first + 2 * std::size_t(i)))) return false;
            }
            return true;
        };
        if (!chained) {
            const unsigned glyphs = table_.u16(rule);
            if (glyphs == 0) table_.markMalformed();
            return allPresent(rule + 4, glyphs == 0 ? 0 : glyphs - 1, input);
        }
        std::size_t at = rule;
        const unsigned back = table_.u16(at);
        if (!allPresent(at + 2, back, backtrack)) return false;
        at += 2 + 2 * std::size_t(back);
        const unsigned in = table_.u16(at);
        if (in == 0) table_.markMalformed();
        if (!allPresent(at + 2, in == 0 ? 0 : in - 1, input)) return false;
        at += 2 + 2 * std::size_t(in == 0 ? 0 : in - 1);
        return allPresent(at + 2, table_.u16(at), lookahead);
    }

    /// One rule of a coverage per position.
    bool readCoverageRule(std::size_t at, bool chained) {
        std::vector<std::size_t> coverages;
        std::size_t first = 0;  // the input's first coverage
        const auto take = [&](std::size_t countAt) {
            const unsigned count = table_.u16(countAt);
            for (unsigned i = 0; i < count; ++i) coverages.push_back(at + table_.u16(countAt + 2 + 2 * std::size_t(i)));
            return countAt + 2 + 2 * std::size_t(count);
        };
        if (!chained) {
            if (table_.u16(at + 2) == 0) return false;
            first = at + table_.u16(at + 6);
            for (unsigned i = 0, count = table_.u16(at + 2); i < count; ++i) {
                coverages.push_back(at + table_.u16(at + 6 + 2 * std::size_t(i)));
            }
        } else {
            const auto input = take(at + 2);
            if (table_.u16(input) == 0) return false;
            first = at + table_.u16(input + 2);
            take(take(input));
        }
        for (const auto coverage : coverages) {
            if (!anyCovered(coverage)) return true;  // never matches
        }
        touchCovered(first);
        return true;
    }

    Table& table_;
    bool positioning_;
    const std::set<std::uint16_t>& candidates_;
    std::set<std::uint16_t>& touched_;
};

}  // namespace

std::bitset<128> pairwiseCharacters(hb_face_t* face, hb_shape_plan_t* plan) {
    std::bitset<128> pairwise;
    Table gsub(face, HB_OT_TAG_GSUB), gpos(face, HB_OT_TAG_GPOS);
    // Without positioning lookups HarfBuzz kerns from the older table, whose formats include
    // state machines.
    if (gpos.empty()) {
        Table kern(face, HB_TAG('k', 'e', 'r', 'n'));
        if (!kern.empty()) return pairwise;
    }

    hb_font_t* font = hb_font_create(face);
    std::vector<std::uint16_t> glyphOf(128, 0);
    std::set<std::uint16_t> candidates;
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(font, c, &glyph) || glyph == 0 || glyph > 0xFFFF) continue;
        // Only base glyphs: the lookups' flags skip marks and ligatures, never these.
        const auto klass = hb_ot_layout_get_glyph_class(face, glyph);
        if (klass != HB_OT_LAYOUT_GLYPH_CLASS_UNCLASSIFIED && klass != HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH) continue;
        glyphOf[c] = static_cast<std::uint16_t>(glyph);
        candidates.insert(static_cast<std::uint16_t>(glyph));
    }
    hb_font_destroy(font);

    std::set<std::uint16_t> touched;
    for (auto* table : {&gsub, &gpos}) {
        if (table->empty()) continue;
        const bool positioning = table == &gpos;
        hb_set_t* lookups = hb_set_create();
        hb_ot_shape_plan_collect_lookups(plan, positioning ? HB_OT_TAG_GPOS : HB_OT_TAG_GSUB, lookups);
        LookupReader reader(*table, positioning, candidates, touched);
        bool read = true;
        for (hb_codepoint_t index = HB_SET_VALUE_INVALID; read && hb_set_next(lookups, &index);) read = reader.read(index);
        hb_set_destroy(lookups);
        if (!read) return {};
    }
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        if (glyphOf[c] != 0 && !touched.contains(glyphOf[c])) pairwise.set(c);
    }
    return pairwise;
}

}  // namespace app
