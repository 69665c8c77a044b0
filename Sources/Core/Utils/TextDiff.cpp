/*
 * Builds a diff in two levels: both texts are cut into tokens, the common start and end are set
 * aside, Myers' algorithm runs over the tokens between, and a cluster of changes is then compared
 * again character by character. Elements compare by a normalised key, while the output carries
 * their own spelling. Edit scripts hold pointers into the element vectors, so a vector must stay
 * alive and unchanged until its script has been turned into segments. When a limit is exceeded,
 * the affected stretch falls back to one removal followed by one insertion.
 */
#include "Core/Utils/TextDiff.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "Core/System/IcuString.hpp"
#include "Core/System/Text.hpp"

namespace core::TextDiff {
namespace {

using Kind = TextDiffSegment::Kind;

enum class CharClass { word, whitespace, other };

char32_t firstScalar(std::string_view s) {
    if (s.empty()) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<int32_t>(s.size()), c);
    return c < 0 ? char32_t(0xFFFD) : char32_t(c);
}

// The first scalar decides for the whole character, so "e" followed by a combining accent is a
// word character by way of its ASCII byte. An empty view is treated as byte 0 and ends up as
// other.
CharClass classify(std::string_view character) {
    const auto first = static_cast<unsigned char>(character.empty() ? 0 : character.front());
    if (first < 0x80) {
        if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
            (first >= '0' && first <= '9')) {
            return CharClass::word;
        }
        return (first >= 0x09 && first <= 0x0D) || first == ' ' ? CharClass::whitespace : CharClass::other;
    }
    const auto c = UChar32(firstScalar(character));
    // Numeric characters that are not alphabetic, such as "½", count as word too. Ideographs are
    // alphabetic, so a run of Chinese text without punctuation forms one token and gets its detail
    // from the character pass.
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
        u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
        return CharClass::word;
    }
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || c == 0x85 || c == 0x2028 || c == 0x2029) {
        return CharClass::whitespace;
    }
    return CharClass::other;
}

// The form two pieces of text are compared in: canonically equivalent pieces share it.
std::string canonicalKey(std::string_view s) {
    const bool ascii =
        std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(s) : text::nfc(s);
}

// A token or a character, with its comparison key and its length in characters.
struct Element {
    std::string text;
    std::string key;
    std::size_t length = 0;
    CharClass cls = CharClass::other;

    bool operator==(const Element& other) const { return key == other.key; }
};

// Walks the characters of valid UTF-8 text by byte ranges, without copying the text. Between
// two ASCII bytes there is always a boundary except inside CR LF, so ICU is asked only next to
// other text, and its break rules are not even loaded for ASCII text.
template <typename Fn>
void forEachCharacter(std::string_view valid, Fn&& fn) {
    std::unique_ptr<icu::BreakIterator> it;
    const auto isASCII = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::size_t position = 0;
    while (position < valid.size()) {
        std::size_t length = 1;
        if (isASCII(valid[position]) && (position + 1 == valid.size() || isASCII(valid[position + 1]))) {
            if (valid[position] == '\r' && position + 1 < valid.size() && valid[position + 1] == '\n')
                length = 2;
        } else {
            if (!it) it = icustring::characterIterator(valid);
            if (!it) break;
            const auto next = it->following(static_cast<int32_t>(position));
            if (next == icu::BreakIterator::DONE || std::size_t(next) <= position) break;
            length = std::size_t(next) - position;
        }
        fn(valid.substr(position, length));
        position += length;
    }
}

// Tokens of `s`; with `perCharacter` every character is its own element.
std::vector<Element> elements(std::string_view s, bool perCharacter) {
    // Lives at function scope because s is redirected to it when the input is not valid UTF-8; the
    // tokens then spell the repaired text.
    std::string repaired;
    if (!text::isValidUTF8(s)) {
        repaired = text::decodeUTF8Lossy(s);
        s = repaired;
    }
    std::vector<Element> out;
    std::size_t tokenStart = 0;
    std::size_t position = 0;
    forEachCharacter(s, [&](std::string_view character) {
        const auto cls = classify(character);
        // Only word and white-space runs grow, so "Hi, you!" becomes "Hi", ",", " ", "you" and
        // "!", and two full stops in a row stay two tokens.
        const bool extends =
            !perCharacter && !out.empty() && cls != CharClass::other && out.back().cls == cls;
        if (extends) {
            out.back().length += 1;
        } else {
            if (!out.empty()) out.back().text = std::string(s.substr(tokenStart, position - tokenStart));
            tokenStart = position;
            out.push_back(Element{{}, {}, 1, cls});
        }
        position += character.size();
    });
    if (!out.empty()) out.back().text = std::string(s.substr(tokenStart, position - tokenStart));
    for (auto& e : out) e.key = canonicalKey(e.text);
    return out;
}

std::vector<Element> characters(std::string_view s) { return elements(s, true); }
std::vector<Element> tokens(std::string_view s) { return elements(s, false); }

struct DiffOp {
    Kind kind;
    const Element* element;
};

std::string joined(const std::vector<const Element*>& elements) {
    std::string out;
    for (const auto* e : elements) out += e->text;
    return out;
}

// Recovers the script by walking from the end of both inputs to the start. trace[d] was saved
// before round d and so holds the furthest x reached with d - 1 edits, which is where step d came
// from. For a = [p, q] and b = [q] the walk starts at x = 2, y = 1 in round 1, goes back over the
// match on q, then records the removal of p; the final reversal puts the removal first.
std::vector<DiffOp> backtrack(const std::vector<Element>& a, const std::vector<Element>& b,
                              const std::vector<std::vector<std::ptrdiff_t>>& trace, std::ptrdiff_t offset) {
    std::vector<DiffOp> ops;
    auto x = static_cast<std::ptrdiff_t>(a.size());
    auto y = static_cast<std::ptrdiff_t>(b.size());
    for (auto d = static_cast<std::ptrdiff_t>(trace.size()) - 1; d >= 0; --d) {
        const auto& v = trace[std::size_t(d)];
        const auto at = [&](std::ptrdiff_t k) { return v[std::size_t(k + offset)]; };
        const auto k = x - y;
        // Must choose the same neighbour as the forward pass in myers, ties included, or the walk
        // would leave the path that was found.
        const auto previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const auto previousX = at(previousK);
        const auto previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            ops.push_back({Kind::equal, &a[std::size_t(x - 1)]});
            --x;
            --y;
        }
        // Round 0 consists of matches alone; its previousY is -1, so there is no earlier point and
        // no edit to record.
        if (d == 0) break;
        if (x == previousX) {
            ops.push_back({Kind::insert, &b[std::size_t(y - 1)]});
        } else {
            ops.push_back({Kind::remove, &a[std::size_t(x - 1)]});
        }
        x = previousX;
        y = previousY;
    }
    std::reverse(ops.begin(), ops.end());
    return ops;
}

// Shortest edit script (Myers); nothing when it needs more than `maxDistance` steps.
std::optional<std::vector<DiffOp>> myers(const std::vector<Element>& a, const std::vector<Element>& b,
                                         std::size_t maxDistance) {
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    std::vector<DiffOp> ops;
    // With one side empty the script is the whole other side, whatever maxDistance says. Two empty
    // inputs give an empty script, which differs from the nothing returned when the limit is
    // exceeded.
    if (n == 0) {
        for (const auto& e : b) ops.push_back({Kind::insert, &e});
        return ops;
    }
    if (m == 0) {
        for (const auto& e : a) ops.push_back({Kind::remove, &e});
        return ops;
    }
    const auto bound = std::min(static_cast<std::ptrdiff_t>(maxDistance), n + m);
    const auto offset = bound + 1;
    // Diagonals run from -bound to bound and may read a neighbour on either side, hence 2 * bound
    // + 3 slots: with a bound of 2 there are 7, and the offset of 3 maps k = -3 to slot 0. The
    // zero at k = 1 lets round 0 begin at x = 0.
    std::vector<std::ptrdiff_t> v(std::size_t(2 * bound + 3), 0);
    std::vector<std::vector<std::ptrdiff_t>> trace;
    const auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return v[std::size_t(k + offset)]; };
    for (std::ptrdiff_t d = 0; d <= bound; ++d) {
        // Saved before the round changes v, because backtrack needs the state each round started
        // from. With the limit of 300 that is at most 301 copies of 603 numbers.
        trace.push_back(v);
        // After d edits only diagonals with the parity of d can be reached, so stepping by 2
        // leaves the neighbours' values from round d - 1 untouched while they are read.
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            // On a tie the deletion wins.
            auto x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            auto y = x - k;
            while (x < n && y < m && a[std::size_t(x)] == b[std::size_t(y)]) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) return backtrack(a, b, trace, offset);
        }
    }
    return std::nullopt;
}

std::vector<TextDiffSegment> replacement(std::string oldText, std::string newText) {
    std::vector<TextDiffSegment> out;
    if (!oldText.empty()) out.push_back({Kind::remove, std::move(oldText)});
    if (!newText.empty()) out.push_back({Kind::insert, std::move(newText)});
    return out;
}

std::vector<TextDiffSegment> segmentsFromCharOps(const std::vector<DiffOp>& ops) {
    std::vector<TextDiffSegment> out;
    for (const auto& op : ops) {
        if (!out.empty() && out.back().kind == op.kind) {
            out.back().text += op.element->text;
        } else {
            out.push_back({op.kind, op.element->text});
        }
    }
    return out;
}

// Character detail is used only if enough survives: "color" to "colour" keeps 5 of at most 6
// characters, about 0.83, and is refined, while "cat" to "cut" keeps 2 and stays a whole
// replacement.
bool shouldRefineCluster(std::size_t count1, std::size_t count2, const std::vector<DiffOp>& charOps) {
    if (count1 <= 2 && count2 <= 2) return false;
    const auto equalSteps = static_cast<std::size_t>(std::count_if(
        charOps.begin(), charOps.end(), [](const DiffOp& op) { return op.kind == Kind::equal; }));
    if (equalSteps < 3) return false;
    return double(equalSteps) / double(std::max(count1, count2)) >= 0.6;
}

// The words of a text, for telling a change of case, punctuation or spacing from one of words.
std::string wordKey(const std::vector<Element>& chars) {
    // "Foo-Bar" and "foo bar" both give "foobar", so they count as the same words.
    std::string out;
    for (const auto& c : chars) {
        if (c.cls == CharClass::word) out += c.text;
    }
    return canonicalKey(text::lowercasedRoot(out));
}

// Decides how one cluster is shown. A side without text leaves nothing to compare, and a character
// script beyond maxEditDistance gives a whole replacement. Equal words bypass the similarity test:
// "OK" to "O.K." keeps just 2 characters, too few for shouldRefineCluster, yet it still shows two
// inserted full stops.
std::vector<TextDiffSegment> resolveCluster(const std::vector<const Element*>& deleted,
                                            const std::vector<const Element*>& inserted) {
    auto d = joined(deleted);
    auto i = joined(inserted);
    if (d.empty() || i.empty()) return replacement(std::move(d), std::move(i));
    const auto oldChars = characters(d);
    const auto newChars = characters(i);
    const auto oldKey = wordKey(oldChars);
    const bool sameWords = !oldKey.empty() && oldKey == wordKey(newChars);
    const auto script = myers(oldChars, newChars, maxEditDistance);
    if (!script) return replacement(std::move(d), std::move(i));
    if (sameWords || shouldRefineCluster(oldChars.size(), newChars.size(), *script)) {
        return segmentsFromCharOps(*script);
    }
    return replacement(std::move(d), std::move(i));
}

bool isWhitespaceToken(const Element& token) {
    return !token.text.empty() && token.cls == CharClass::whitespace;
}

// Empty segments are dropped before neighbours are compared, so an empty one never keeps two runs
// of the same kind apart.
std::vector<TextDiffSegment> coalesced(std::vector<TextDiffSegment> segments) {
    std::vector<TextDiffSegment> out;
    for (auto& s : segments) {
        if (s.text.empty()) continue;
        if (!out.empty() && out.back().kind == s.kind) {
            out.back().text += s.text;
        } else {
            out.push_back(std::move(s));
        }
    }
    return out;
}

std::size_t totalLength(const std::vector<Element>& elements, std::size_t from, std::size_t to) {
    std::size_t total = 0;
    for (auto i = from; i < to; ++i) total += elements[i].length;
    return total;
}

std::string joinedRange(const std::vector<Element>& elements, std::size_t from, std::size_t to) {
    std::string out;
    for (auto i = from; i < to; ++i) out += elements[i].text;
    return out;
}

// Groups a token script into segments: a run of changed tokens separated only by white space
// becomes one cluster, resolved as a whole; white space that merely follows a change stays equal.
std::vector<TextDiffSegment> middleSegments(const std::vector<DiffOp>& script) {
    std::vector<TextDiffSegment> out;
    std::vector<const Element*> deleted;
    std::vector<const Element*> inserted;
    // White space seen after a change, kept back until the next token shows whether the change
    // goes on.
    std::vector<const Element*> held;
    const auto flushCluster = [&] {
        if (deleted.empty() && inserted.empty()) return;
        for (auto& s : resolveCluster(deleted, inserted)) out.push_back(std::move(s));
        deleted.clear();
        inserted.clear();
    };
    const auto emitHeld = [&] {
        for (const auto* t : held) out.push_back({Kind::equal, t->text});
        held.clear();
    };
    for (const auto& op : script) {
        if (op.kind == Kind::equal) {
            if (isWhitespaceToken(*op.element) && (!deleted.empty() || !inserted.empty())) {
                held.push_back(op.element);
                continue;
            }
            flushCluster();
            emitHeld();
            out.push_back({Kind::equal, op.element->text});
            continue;
        }
        // Another change follows, so the held white space lies inside the cluster and joins both
        // sides: "one two" to "1 2" is resolved as one cluster with the blank in each text, not as
        // two word changes.
        if (!held.empty()) {
            deleted.insert(deleted.end(), held.begin(), held.end());
            inserted.insert(inserted.end(), held.begin(), held.end());
            held.clear();
        }
        (op.kind == Kind::insert ? inserted : deleted).push_back(op.element);
    }
    flushCluster();
    emitHeld();
    return out;
}

}  // namespace

std::vector<std::string> tokenize(std::string_view text) {
    std::vector<std::string> out;
    for (auto& token : tokens(text)) out.push_back(std::move(token.text));
    return out;
}

std::vector<TextDiffSegment> segments(std::string_view oldText, std::string_view newText) {
    if (text::canonicallyEqual(oldText, newText)) {
        if (oldText.empty()) return {};
        return {{Kind::equal, std::string(oldText)}};
    }
    const auto a = tokens(oldText);
    const auto b = tokens(newText);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The suffix may use only what the prefix left over. From "x x" to "x x x" the prefix takes
    // all 3 old tokens, so the suffix stays 0 and " x" is the insertion; unbounded, the same old
    // tokens would be counted twice.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::vector<Element> oldMiddle(a.begin() + std::ptrdiff_t(prefix),
                                         a.end() - std::ptrdiff_t(suffix));
    const std::vector<Element> newMiddle(b.begin() + std::ptrdiff_t(prefix),
                                         b.end() - std::ptrdiff_t(suffix));

    std::vector<TextDiffSegment> out;
    out.push_back({Kind::equal, joinedRange(a, 0, prefix)});
    std::optional<std::vector<DiffOp>> script;
    // The limit applies to the changed middles added together, so a small edit in a very long text
    // is still compared in detail.
    if (totalLength(oldMiddle, 0, oldMiddle.size()) + totalLength(newMiddle, 0, newMiddle.size()) <=
        maxComparableLength) {
        script = myers(oldMiddle, newMiddle, maxEditDistance);
    }
    auto middle = script ? middleSegments(*script)
                         : replacement(joinedRange(oldMiddle, 0, oldMiddle.size()),
                                       joinedRange(newMiddle, 0, newMiddle.size()));
    for (auto& s : middle) out.push_back(std::move(s));
    out.push_back({Kind::equal, joinedRange(a, a.size() - suffix, a.size())});
    return coalesced(std::move(out));
}

// Removed and inserted characters both add to the total, so a replacement weighs on both sides: 5
// unchanged characters with 1 inserted give 5 / 6, and "cat" replaced by "dog" gives 0 / 6.
double equalRatio(const std::vector<TextDiffSegment>& segments) {
    std::size_t equal = 0;
    std::size_t total = 0;
    for (const auto& s : segments) {
        const auto length = text::graphemeCount(s.text);
        total += length;
        if (s.kind == Kind::equal) equal += length;
    }
    if (total == 0) return 1.0;
    return double(equal) / double(total);
}

bool isMeaningfulEdit(std::string_view oldText, std::string_view newText, double minSimilarity) {
    const auto a = text::trim(oldText);
    const auto b = text::trim(newText);
    // Because of the trimming, an edit that touches just the outer white space counts as no
    // change.
    if (a.empty() || b.empty() || text::canonicallyEqual(a, b)) return false;
    const auto lengthA = text::graphemeCount(a);
    const auto lengthB = text::graphemeCount(b);
    if (lengthA > maxComparableLength || lengthB > maxComparableLength) return false;
    // The texts share at most the shorter one, so the ratio is at most shorter / longer: when
    // that is below the floor (a long answer to a short selection) no diff is needed to tell.
    if (double(std::min(lengthA, lengthB)) < minSimilarity * double(std::max(lengthA, lengthB))) return false;
    const auto diff = segments(a, b);
    const bool changes =
        std::any_of(diff.begin(), diff.end(), [](const TextDiffSegment& s) { return s.kind != Kind::equal; });
    const bool shares =
        std::any_of(diff.begin(), diff.end(), [](const TextDiffSegment& s) { return s.kind == Kind::equal; });
    // A total replacement has a ratio of 0, which a minSimilarity of 0 would let through, so
    // sharing is tested on its own.
    if (!changes || !shares) return false;
    return equalRatio(diff) >= minSimilarity;
}

}  // namespace core::TextDiff
