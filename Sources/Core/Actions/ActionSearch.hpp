#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"

namespace core {

/// One searchable entry of the palette, with its texts lower-cased once when it is built.
struct ActionSearchIndex {
    std::string id;
    std::string title;
    std::string keywords;  // the action's search words joined by single spaces
    std::string alias;     // the user's alias; empty when none
    ActionPtr action;
    std::string normalizedTitle;
    std::string normalizedKeywords;
    std::string normalizedAlias;
    std::int64_t usageRecency = 0;  // higher is more recently used
    /// `normalizedTitle` as Unicode scalars, for the fuzzy scorer.
    std::u32string titleScalars;
    /// Which scalars the normalised title and keywords hold, one bit per class of scalar: a
    /// query holding a scalar a text lacks cannot be found in it, so most entries are passed
    /// over on a keystroke without reading their texts.
    std::uint64_t titleScalarSet = 0;
    std::uint64_t keywordScalarSet = 0;

    ActionSearchIndex(std::string entryID, std::string entryTitle, std::string entryKeywords, ActionPtr entryAction,
                      std::int64_t entryUsageRecency, std::string entryAlias);
};

/// The palette's ranking: an exact alias first, then titles that start with the query, titles
/// that contain it, fuzzy title matches and keyword matches; ties by fuzzy score, recency and
/// index order. Pure; any thread.
namespace ActionSearch {

/// The ranked entries of `index`, which they point into (no entry is copied on a keystroke). A
/// blank query returns the whole index in its order.
std::vector<const ActionSearchIndex*> search(std::string_view query, const std::vector<ActionSearchIndex>& index);
/// The same ranking as positions in the index, for callers that keep the index and need no copies
/// of its entries (the palette on each keystroke).
std::vector<std::size_t> rank(std::string_view query, const std::vector<ActionSearchIndex>& index);

/// The score of the query's scalars found in order in the text (both lower-cased): bonuses for
/// word starts and adjacent scalars, penalties for gaps. Nothing when they are not all found.
std::optional<std::int64_t> fuzzyMatchScore(std::u32string_view query, std::u32string_view text);

}  // namespace ActionSearch

/// Built-in search words of well-known actions in English, Chinese (Simplified and
/// Traditional), French and Japanese. Pure; the table is constant data, any thread.
namespace ActionSearchKeywords {

/// A row of the table: its key and its words, in order, parted by "|".
struct Row {
    std::string_view key;
    std::string_view words;
};

/// The table's words for the action: by its id, its AI preset id, its title's slug, and the
/// last segment of its id. Without repeats.
std::vector<std::string> keywords(std::string_view actionID, std::string_view actionTitle);
/// The lower-cased letters and digits of the text, in order.
std::string normalizedSlug(std::string_view text);
/// The rows, ordered by key.
std::span<const Row> dictionary();
/// A row's words, in order.
std::vector<std::string_view> words(const Row& row);

}  // namespace ActionSearchKeywords

}  // namespace core
