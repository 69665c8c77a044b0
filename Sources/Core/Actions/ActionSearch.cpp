/*
 * Ranks palette entries against a query and gathers the built-in search words of an action. An
 * entry normalises its texts once when it is built; rank normalises the query in the same way,
 * discards entries by comparing bit sets, and then tries the alias, title, fuzzy and keyword tests
 * in falling order of worth. search is a thin layer that turns rank's positions into pointers. The
 * keyword half looks rows up in a sorted constant table by several forms of an action's id and
 * title. The fuzzy scorer keeps two scratch rows per thread and refills them before use, so calls
 * do not affect each other.
 */
#include "Core/Actions/ActionSearch.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>

#include <unicode/uchar.h>

#include "Core/System/Text.hpp"

namespace core {

namespace {

/// Lower-cased (locale-independent) and composed, so canonically equivalent texts compare
/// equal byte for byte.
std::string normalized(std::string_view text) { return text::nfc(text::lowercasedRoot(text)); }

// Gives the scorer one element per Unicode scalar, so positions and gaps are counted in scalars
// and not in UTF-8 bytes.
std::u32string toScalars(std::string_view text) {
    const auto scalars = text::scalars(text);
    return std::u32string(scalars.begin(), scalars.end());
}

// Letters and digits have a bit each; every other scalar shares the remaining bits by a hash,
// which only makes the test weaker, never wrong.
std::uint64_t scalarBit(char32_t c) {
    // Bits 0 to 25 are the letters and bits 26 to 35 the digits, so 'c' is bit 2 and '9' is bit
    // 35. Upper-case letters have no bit of their own because the texts are lower-cased
    // beforehand.
    if (c >= U'a' && c <= U'z') return std::uint64_t{1} << (c - U'a');
    if (c >= U'0' && c <= U'9') return std::uint64_t{1} << (26 + c - U'0');
    // The product wraps at 32 bits, is shifted right by 16 and reduced modulo 28, which gives 0 to
    // 27 and so bits 36 to 63. A space (32) yields 50927 after the shift, 50927 % 28 is 23, and
    // its bit is 59.
    return std::uint64_t{1} << (36 + (static_cast<std::uint32_t>(c) * 2654435761u >> 16) % 28);
}

// Order and repeats are lost: "abba" and "ab" give the same set. It is a template so that it takes
// both a stored u32string and whatever text::scalars returns.
template <typename Scalars>
std::uint64_t scalarSet(const Scalars& scalars) {
    std::uint64_t set = 0;
    for (const char32_t c : scalars) set |= scalarBit(c);
    return set;
}

// False is final, true is just a maybe. The query "cab" needs bits 0, 1 and 2; the text "cb" lacks
// bit 0, so it is ruled out, while "bca" passes although it does not contain "cab". Both sets must
// come from texts normalised in the same way, or real matches would be dropped.
bool mayHold(std::uint64_t textSet, std::uint64_t querySet) { return (querySet & ~textSet) == 0; }

// Marks a cell where the query scalar cannot be placed. It is -2^62 and not the smallest 64-bit
// value, so that offsets and penalties can be applied to it without overflow.
constexpr std::int64_t kUnreached = -(std::int64_t{1} << 62);
// Lies halfway, in powers of two, between the marker and real scores. Bonuses lift a marker by at
// most 28 per query scalar, so it stays far below -2^61, while a real score falls below zero by no
// more than roughly the text's length.
constexpr std::int64_t kPlacedThreshold = -(std::int64_t{1} << 61);

// The space is left out on purpose: the bonus functions test it first and rate it slightly higher
// than these separators.
bool isSeparator(char32_t c) { return c == U'-' || c == U'_' || c == U'.' || c == U'/'; }

// Rates where the first query scalar lands; its bonuses are twice those of later scalars, so a
// match that begins at a word start is favoured. The test for p == 0 has to come first, as there
// is no scalar before the start to look at.
std::int64_t firstBonus(std::u32string_view text, std::size_t p) {
    if (p == 0 || text[p - 1] == U' ') return 48;
    return isSeparator(text[p - 1]) ? 46 : 32;
}

// Needs p to be at least 1, since it reads the scalar before p without a test. The scorer keeps to
// this because the query scalar with index j is tried from position j on, and j starts at 1 here.
std::int64_t laterBonus(std::u32string_view text, std::size_t p) {
    if (text[p - 1] == U' ') return 24;
    return isSeparator(text[p - 1]) ? 23 : 16;
}

}  // namespace

// The normalised fields are built from the members and not from the parameters, which have been
// moved from by then. Members are initialised in the order the struct declares them, so title must
// stay declared before normalizedTitle, and that before titleScalars and titleScalarSet. The
// derived fields do not follow later changes to title, keywords or alias.
ActionSearchIndex::ActionSearchIndex(std::string entryID, std::string entryTitle, std::string entryKeywords,
                                     ActionPtr entryAction, std::int64_t entryUsageRecency, std::string entryAlias)
    : id(std::move(entryID)),
      title(std::move(entryTitle)),
      keywords(std::move(entryKeywords)),
      alias(std::move(entryAlias)),
      action(std::move(entryAction)),
      normalizedTitle(normalized(title)),
      normalizedKeywords(normalized(keywords)),
      normalizedAlias(normalized(alias)),
      usageRecency(entryUsageRecency),
      titleScalars(toScalars(normalizedTitle)),
      titleScalarSet(scalarSet(titleScalars)),
      keywordScalarSet(scalarSet(text::scalars(normalizedKeywords))) {}

// Finds the best placement by dynamic programming: after the row for query scalar j, cell p holds
// the best score of the scalars up to j with the last one at p. Adjacent scalars gain 4 and a gap
// costs 3 plus its length. "ab" scores 48 + 4 + 16 = 68 in "ab" and 48 - 3 - 1 + 24 = 68 in "a b",
// so a word start makes up for a short gap.
std::optional<std::int64_t> ActionSearch::fuzzyMatchScore(std::u32string_view q, std::u32string_view t) {
    const std::size_t m = q.size();
    const std::size_t n = t.size();
    // An empty query would make the reads of q[0] invalid, and a query longer than the text cannot
    // fit. Past this line the text has at least one scalar, which the maximum at the end relies
    // on.
    if (m == 0 || m > n) return std::nullopt;
    // Most titles do not hold the query's scalars in order at all; say so without the table.
    for (std::size_t p = 0, j = 0;; ++p) {
        // Tested before the end of the text, so that a query whose last scalar matches the text's
        // last scalar counts as found. Taking the earliest match for each query scalar is enough
        // to decide whether any placement exists, though not to find the best one.
        if (j == m) break;
        if (p == n) return std::nullopt;
        if (t[p] == q[j]) ++j;
    }
    // Two rows of the text's length, reused across calls on the same thread.
    thread_local std::vector<std::int64_t> previous;
    thread_local std::vector<std::int64_t> current;
    // The row still holds the values and length of an earlier call, so it is resized and cleared
    // here; assign can reuse the memory already there.
    previous.assign(n, kUnreached);
    for (std::size_t p = 0; p < n; ++p) {
        // The first scalar may land anywhere, and text skipped before it costs nothing beyond the
        // lower bonus. In "google" the 'g' gets 48 at position 0 and 32 at position 3.
        if (t[p] == q[0]) previous[p] = firstBonus(t, p);
    }
    for (std::size_t j = 1; j < m; ++j) {
        // After the swap this row holds older scores, and positions that do not match are not
        // written below, so it has to be cleared each time.
        current.assign(n, kUnreached);
        std::int64_t best = kUnreached;
        // Query scalar j needs j scalars before it, so earlier positions cannot hold it. Starting
        // here also keeps p - 1 valid, and the cells skipped in the previous row are unreached
        // anyway.
        for (std::size_t p = j; p < n; ++p) {
            const std::size_t x = p - 1;
            const auto offset = static_cast<std::int64_t>(x);
            // Storing score plus position lets one running maximum serve all later positions, so a
            // row takes one pass instead of a pass per cell. For "gs" in "google scholar" the two
            // 'g' cells offer 48 + 0 and 32 + 3, so best is 48; at the 's' on position 7 the score
            // is 48 - 3 - 6 + 24 = 63.
            best = std::max(best, previous[x] + offset);
            // The first choice continues a run from the position just before; the second resumes
            // after a gap. best also includes the adjacent cell, but there it loses 3 instead of
            // gaining 4, so the first choice wins for a run.
            if (t[p] == q[j]) current[p] = std::max(previous[x] + 4, best - 3 - offset) + laterBonus(t, p);
        }
        std::swap(previous, current);
    }
    // After the last swap the finished row is in previous. The last query scalar may sit anywhere,
    // so text that follows it is not penalised.
    const std::int64_t result = *std::max_element(previous.begin(), previous.end());
    if (result > kPlacedThreshold) return result;
    return std::nullopt;
}

// Returns positions into the index, best first; entries that pass none of the tests are left out.
// The query is prepared once, before the loop, and an entry is then read just as far as its first
// successful test.
std::vector<std::size_t> ActionSearch::rank(std::string_view query, const std::vector<ActionSearchIndex>& index) {
    const auto trimmed = text::trim(query);
    std::vector<std::size_t> positions;
    // A blank query is answered before any matching, with 0, 1, 2 and so on, so the caller sees
    // the index in its own order and recency plays no part.
    if (trimmed.empty()) {
        positions.resize(index.size());
        std::iota(positions.begin(), positions.end(), std::size_t{0});
        return positions;
    }
    // Must be the same normalisation the entries went through, because the alias, title and
    // keyword tests below compare bytes.
    const auto q = normalized(trimmed);
    const auto qScalars = toScalars(q);
    const auto qSet = scalarSet(qScalars);

    // fuzzy stays 0 outside tier 1, so entries in the other tiers are told apart by usage and then
    // by position.
    struct Ranked {
        int tier;
        std::int64_t fuzzy;
        std::int64_t usage;
        std::size_t position;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        const auto& entry = index[i];
        // The first test to succeed fixes the tier, from 4 for the alias down to 0 for keywords;
        // -1 means no match.
        int tier = -1;
        std::int64_t fuzzy = 0;
        // Guards the three title tests, the costly fuzzy table among them. The alias has no set of
        // its own and is compared directly.
        const bool titleMayHold = mayHold(entry.titleScalarSet, qSet);
        if (!entry.normalizedAlias.empty() && entry.normalizedAlias == q) {
            // The alias must equal the whole query. With the alias "gh", the query "g" falls
            // through to the title and keyword tests.
            tier = 4;
        } else if (titleMayHold && entry.normalizedTitle.starts_with(q)) {
            // Has to be tested before the search inside the title, which a title starting with the
            // query would also pass, landing one tier lower.
            tier = 3;
        } else if (titleMayHold && entry.normalizedTitle.find(q) != std::string::npos) {
            tier = 2;
        } else if (const auto score = titleMayHold ? fuzzyMatchScore(qScalars, entry.titleScalars) : std::nullopt;
                   score && *score >= 0) {
            // A negative score counts as no match here, and the entry goes on to the keyword test.
            // The query "ab" against an 'a', 62 times 'x' and a 'b' scores 48 - 3 - 62 + 16 = -1,
            // so widely scattered matches are not listed on their title.
            tier = 1;
            fuzzy = *score;
        } else if (mayHold(entry.keywordScalarSet, qSet) && entry.normalizedKeywords.find(q) != std::string::npos) {
            // Searches the joined keywords as one string, so a match may start inside a word, and
            // a query with a space can span two neighbouring keywords.
            tier = 0;
        }
        if (tier >= 0) ranked.push_back({tier, fuzzy, entry.usageRecency, i});
    }
    // The position is the last key, so the order is total and a plain sort is stable enough.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // Tier, score and usage sort from high to low, position from low to high. For the query
        // "ma", "Mail" and "Math" both reach tier 3 and the more recently used comes first, while
        // "Gmail" stays below them in tier 2 whatever its usage.
        if (a.tier != b.tier) return a.tier > b.tier;
        if (a.fuzzy != b.fuzzy) return a.fuzzy > b.fuzzy;
        if (a.usage != b.usage) return a.usage > b.usage;
        return a.position < b.position;
    });
    positions.reserve(ranked.size());
    for (const auto& entry : ranked) positions.push_back(entry.position);
    return positions;
}

// The pointers lead into the caller's vector: they hold as long as it lives and its elements are
// not moved, so the index must not be a temporary or grow while the result is in use.
std::vector<const ActionSearchIndex*> ActionSearch::search(std::string_view query,
                                                            const std::vector<ActionSearchIndex>& index) {
    std::vector<const ActionSearchIndex*> result;
    const auto positions = rank(query, index);
    result.reserve(positions.size());
    for (const auto position : positions) result.push_back(&index[position]);
    return result;
}

// Reduces a title to the form of the table's plain keys: "Sort Alphabetical" becomes
// "sortalphabetical". A text without letters or digits gives an empty slug.
std::string ActionSearchKeywords::normalizedSlug(std::string_view text) {
    std::vector<char32_t> kept;
    for (const char32_t scalar : text::scalars(text::lowercasedRoot(text))) {
        // The mask has one bit for the scalar's Unicode general category, tested against all
        // letter and all number categories. Chinese and Japanese letters therefore stay, while
        // spaces, punctuation, underscores and separate combining marks go.
        if ((U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) kept.push_back(scalar);
    }
    return text::fromScalars(kept);
}

// Splits at each bar, so the row "a|b" gives "a" and "b". The views point into the row's text and
// are valid as long as that text is. Two bars in a row would give an empty word, and an empty text
// gives one empty word.
std::vector<std::string_view> ActionSearchKeywords::words(const Row& row) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const auto end = row.words.find('|', start);
        // Without a further bar the rest of the text is the last word, which is added before the
        // function returns.
        out.push_back(row.words.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// Tries the lookups in a fixed order: whole id, preset id, title slug, then the id's last segment.
// Words keep the order in which they are first found, so those of an exact id come first. An
// action that matches no row gets an empty list.
std::vector<std::string> ActionSearchKeywords::keywords(std::string_view actionID, std::string_view actionTitle) {
    const auto table = dictionary();
    std::vector<std::string> found;
    std::set<std::string, std::less<>> seen;
    const auto addRow = [&](std::string_view key) {
        // A binary search, which is correct just because the table is sorted by key. It returns
        // the first key that is not smaller, so the next line has to check for the end and then
        // for equality.
        const auto row = std::ranges::lower_bound(table, key, {}, &Row::key);
        if (row == table.end() || row->key != key) return;
        for (const auto word : words(*row)) {
            // The set decides whether a word is new, and the vector keeps the order. Comparison is
            // by exact bytes, so "imessage" and "iMessage" from the same row are both kept.
            if (seen.emplace(word).second) found.emplace_back(word);
        }
    };
    // The table's keys are lower case, so the id has to be lowered before any comparison.
    const auto id = text::lowercasedRoot(actionID);
    addRow(id);
    constexpr std::string_view presetPrefix = "ai.preset.";
    // "ai.preset.translate" is looked up as "translate". The view points into id, which outlives
    // the call.
    if (id.starts_with(presetPrefix)) addRow(std::string_view(id).substr(presetPrefix.size()));
    const auto slug = normalizedSlug(actionTitle);
    // The slug has no dots or underscores, so a key such as "make_shorter" is not reached by title
    // but through the id.
    if (!slug.empty()) addRow(slug);
    // The key as the id's last segment, after a dot or a slash.
    const auto endsWithSegment = [&](std::string_view key) {
        // The id must be strictly longer than the key, so that a character exists before the key
        // and the index on the next line does not go below zero.
        if (id.size() <= key.size() || !id.ends_with(key)) return false;
        const char before = id[id.size() - key.size() - 1];
        // Requires a whole segment: an id ending in ".bold" matches the key "bold", but one ending
        // in ".markdownbold" does not, as the character before "bold" is an 'n'.
        return before == '.' || before == '/';
    };
    // A suffix cannot be found by binary search, so all rows are visited. Rows already added by
    // the lookups above may come up again; the set filters their words out, so nothing is listed
    // twice.
    for (const auto& row : table) {
        if (id == row.key || endsWithSegment(row.key)) addRow(row.key);
    }
    return found;
}

}  // namespace core
