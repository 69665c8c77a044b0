/*
 * Builds, searches and orders the rows of the Settings sidebar. A search cuts the query into
 * lower-cased words and keeps the rows in which each word occurs somewhere in the title or a
 * keyword. Ordering compares a page-type rank first and the collated title second, while splitting
 * separates extension packages from the remaining rows without reordering either group. The
 * functions share no state and leave the caller's rows unchanged, since sorted() works on its own
 * copy.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsSidebarRow.hpp"

#include <algorithm>
#include <numeric>

#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDesignRules.hpp"

namespace app {

namespace {

/// The form the search compares: lower-cased and composed, so a decomposed accent finds the
/// precomposed one.
std::string searchForm(std::string_view text) { return core::text::nfc(core::text::lowercasedRoot(text)); }

}  // namespace

SettingsSidebarRow SettingsSidebarRow::system(const SettingsPage& page, bool isDisabled) {
    return {page, page.staticTitle().value_or(page.id()), page.searchKeywords(),
            Symbol{std::string(page.systemImage()), SettingsDesignRules::iconTileColorForPage(page.id())}, isDisabled};
}

std::vector<std::string> SettingsSidebarRow::words(std::string_view text) {
    std::vector<std::string> result;
    const auto lower = core::text::lowercasedRoot(text);
    std::string word;
    for (const auto scalar : core::text::scalars(lower)) {
        if (core::text::isWhitespace(scalar)) {
            // The exchange takes the finished word and leaves an empty one to collect into, so a
            // run of several spaces adds no empty pieces.
            if (!word.empty()) result.push_back(std::exchange(word, {}));
        } else {
            word += core::text::fromScalar(scalar);
        }
    }
    // A text that doesn't end in whitespace still holds its last word here.
    if (!word.empty()) result.push_back(std::move(word));
    return result;
}

bool SettingsSidebarRow::matches(std::string_view query) const {
    const auto queryWords = words(query);
    if (queryWords.empty()) return true;
    std::vector<std::string> texts;
    texts.reserve(keywords.size() + 1);
    texts.push_back(searchForm(title));
    for (const auto& keyword : keywords) texts.push_back(searchForm(keyword));
    // The words may match in different texts: "dark app" finds a row titled "Appearance" with the
    // keyword "dark", though neither text holds both words.
    return std::all_of(queryWords.begin(), queryWords.end(), [&](const std::string& word) {
        // words() lower-cases but does not compose, so the needle needs this step to have the same
        // form as the texts from searchForm().
        const auto needle = core::text::nfc(word);
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.find(needle) != std::string::npos; });
    });
}

std::vector<SettingsSidebarRow> SettingsSidebarFilter::filter(const std::vector<SettingsSidebarRow>& rows,
                                                              std::string_view query) {
    // A blank query returns before the loop, sparing a call to matches() per row.
    if (SettingsSidebarRow::words(query).empty()) return rows;
    std::vector<SettingsSidebarRow> result;
    for (const auto& row : rows) {
        if (row.matches(query)) result.push_back(row);
    }
    return result;
}

int SettingsSidebarOrder::rank(const SettingsPage& page) {
    if (page.is<SettingsPage::AI>()) return 0;
    if (page.is<SettingsPage::BuiltinAction>()) return 1;
    if (page.is<SettingsPage::CustomActions>()) return 2;
    if (page.is<SettingsPage::ExtensionPackage>()) return 3;
    return 4;
}

std::pair<std::vector<SettingsSidebarRow>, std::vector<SettingsSidebarRow>> SettingsSidebarOrder::split(
    const std::vector<SettingsSidebarRow>& rows) {
    std::pair<std::vector<SettingsSidebarRow>, std::vector<SettingsSidebarRow>> groups;
    for (const auto& row : rows) (isInstalledExtension(row.page) ? groups.second : groups.first).push_back(row);
    return groups;
}

std::vector<SettingsSidebarRow> SettingsSidebarOrder::sorted(std::vector<SettingsSidebarRow> rows) {
    std::vector<std::string> titles;
    titles.reserve(rows.size());
    for (const auto& row : rows) titles.push_back(row.title);
    // The collator's stable order of the titles gives each row its place among equal ranks.
    std::vector<std::size_t> place(rows.size());
    const auto byTitle = core::text::localizedOrder(titles, true);
    // Inverts the collator's result, which lists row indices by position, into a position per row.
    // For the titles "b", "c", "a", byTitle is {2, 0, 1} and place becomes {1, 2, 0}.
    for (std::size_t i = 0; i < byTitle.size(); ++i) place[byTitle[i]] = i;
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices instead of rows: the comparator reads rows and place by original index, so the
    // rows must stay where they are until the sort is done.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto rankA = rank(rows[a].page), rankB = rank(rows[b].page);
        return rankA != rankB ? rankA < rankB : place[a] < place[b];
    });
    std::vector<SettingsSidebarRow> result;
    result.reserve(rows.size());
    // order holds each index once, so no row is read again after it has been moved from.
    for (const auto index : order) result.push_back(std::move(rows[index]));
    return result;
}

}  // namespace app
