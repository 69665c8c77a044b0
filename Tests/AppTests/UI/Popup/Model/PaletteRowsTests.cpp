/*
 * Pins down the numbers and texts of the action palette: shortcut hints, digit keys, card size,
 * status and footer texts, row widths and list scrolling. Most tests are tables whose case name
 * goes into SCOPED_TRACE, so a failure names its row. The width test injects a measurer that
 * counts its calls, which checks arithmetic and caching together. The layout numbers depend on one
 * another: row height, gap and padding feed the card height, the frames and the scroll offsets, so
 * changing one moves several expectations.
 */
#include <gtest/gtest.h>

#include "QuorinAction/UI/Popup/Model/PaletteRowMeasure.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"
#include "AppTests/UI/Popup/Model/PaletteTestSupport.hpp"

namespace {

using app::PaletteKeyPress;
namespace rows = app::PaletteRows;

// Row indices start at 0 while the digits start at 1, so index 8 is the last with a hint and index
// 9 gets none.
TEST(PaletteRows, ShortcutHints) {
    EXPECT_EQ(rows::shortcutHint(0), "Ctrl+1");
    EXPECT_EQ(rows::shortcutHint(8), "Ctrl+9");
    EXPECT_EQ(rows::shortcutHint(9), std::nullopt);
    EXPECT_EQ(rows::shortcutHint(-1), std::nullopt);
}

TEST(PaletteRows, CommandDigitRecognition) {
    auto press = [](std::string text, bool control, bool shift = false, bool alt = false, bool super = false) {
        PaletteKeyPress p;
        p.text = std::move(text);
        p.control = control;
        p.shift = shift;
        p.alt = alt;
        p.super = super;
        return p;
    };
    struct Case {
        const char* name;
        PaletteKeyPress press;
        std::optional<int> expected;
    };
    // The result is the digit itself, not a 0-based index: Ctrl+5 gives 5. U+0663 takes two bytes
    // in UTF-8, as does "12", so byte length cannot tell one digit from two. U+00BD has a numeric
    // value but is not a decimal digit, hence no row.
    const Case cases[] = {
        {"Ctrl+5", press("5", true), 5},
        {"Ctrl+1 (also a keypad 1: the keypad flag is no modifier)", press("1", true), 1},
        {"Ctrl+9", press("9", true), 9},
        {"Ctrl+0", press("0", true), std::nullopt},
        {"5 without Ctrl", press("5", false), std::nullopt},
        {"Ctrl+Shift+5", press("5", true, true), std::nullopt},
        {"Ctrl+Alt+5", press("5", true, false, true), std::nullopt},
        {"Ctrl+Super+5", press("5", true, false, false, true), std::nullopt},
        {"Arabic-Indic three", press("\u0663", true), 3},
        {"Devanagari seven", press("\u096D", true), 7},
        {"fullwidth two", press("\uFF12", true), 2},
        {"vulgar half", press("\u00BD", true), std::nullopt},
        {"two digits", press("12", true), std::nullopt},
        {"a letter", press("a", true), std::nullopt},
        {"no text", press("", true), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows::commandDigitRow(c.press), c.expected);
    }
}

TEST(PaletteRows, CardGeometryIsFixed) {
    // An empty list leaves 80; n rows add 31 each plus a gap of 2 between neighbours, so six give
    // 80 + 186 + 10 = 276.
    EXPECT_EQ(rows::height(0), 80);
    EXPECT_EQ(rows::height(1), 111);
    EXPECT_EQ(rows::height(6), 276);
    const struct {
        const char* name;
        double width;
        int rows;
    } cases[] = {{"no rows", 1, 0}, {"few", 200, 2}, {"exactly six", 340, 6}, {"many, wide", 900, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither the measured width nor the row count changes the card: a width of 1 and one of
        // 900 both come out as 340 by 276.
        const auto size = rows::cardSize(c.width, c.rows);
        EXPECT_EQ(size.width, 340);
        EXPECT_EQ(size.height, 276);
    }
    EXPECT_EQ(rows::bounded(5, 5, 9), 5);
    EXPECT_EQ(rows::bounded(12, 5, 9), 9);
}

TEST(PaletteRows, TextsAndFooter) {
    EXPECT_EQ(rows::statusText(0), "No matches");
    EXPECT_EQ(rows::statusText(1), "1 action");
    EXPECT_EQ(rows::statusText(3), "3 actions");
    EXPECT_EQ(rows::emptyStateTitle(""), "No matching actions");
    EXPECT_EQ(rows::emptyStateTitle("zq"), "No matches for \u201Czq\u201D");
    EXPECT_EQ(rows::emptyStateHint(), "Press esc to go back");
    using Badge = rows::FooterBadge;
    EXPECT_TRUE(rows::footerBadges(0, false, "Replace").empty());
    // The secondary title passed in shows only in the case with the flag set: here "Replace"
    // yields an empty label, below "Copy" is kept.
    EXPECT_EQ(rows::footerBadges(2, false, "Replace"),
              (std::vector<Badge>{{"", "⇧⏎", false, true}, {"Run", "⏎", true, false}}));
    EXPECT_EQ(rows::footerBadges(3, true, "Copy"),
              (std::vector<Badge>{{"Copy", "⇧⏎", false, true}, {"Show", "⏎", true, false}}));
}

TEST(PaletteRowMeasure, NaturalWidthAndPerFontCache) {
    palettetest::CountingMeasurer measurer;
    app::PaletteRowMeasure measure(measurer);
    // The measurer gives 6 * 6 - 0.5 = 35.5, rounded up to 36; with 10 of padding the hint takes
    // 46.
    const auto hint = std::ceil(6.0 * 6 - 0.5) + 10;  // "Ctrl+9" at 6 per byte
    EXPECT_EQ(measure.naturalRowWidth(std::vector<const core::ActionSearchIndex*>{}), 1);

    std::vector<core::ActionSearchIndex> index;
    for (int i = 0; i < 10; ++i) {
        // The tenth title is the longest, but it is measured without a hint.
        const std::string title = i == 9 ? std::string(12, 'w') : std::string(10, 't');
        index.emplace_back("id" + std::to_string(i), title, "", palettetest::action("id", title), 0, "");
    }
    std::vector<std::size_t> one = {0};
    EXPECT_EQ(measure.naturalRowWidth(index, one), 70 + 72 + hint + 1);
    std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Rows with a hint need 70 + 72 + 46 = 188, the longer tenth needs 84 + 72 = 156 without one,
    // so the wider hinted rows decide and the result is 189.
    EXPECT_EQ(measure.naturalRowWidth(index, all), std::max(70 + 72 + hint, 84.0 + 72) + 1);
    // Title row first in the list: it gets the hint.
    std::vector<std::size_t> longFirst = {9, 0};
    EXPECT_EQ(measure.naturalRowWidth(index, longFirst), 84 + 72 + hint + 1);

    // The count is taken after the titles were measured, so the repeated passes below must add
    // nothing to it.
    const int before = measurer.calls;
    for (int keystroke = 0; keystroke < 5; ++keystroke) measure.naturalRowWidth(index, all);
    EXPECT_EQ(measurer.calls, before) << "titles already measured in this font are not measured again";
    EXPECT_EQ(measure.titleWidth(index[0].title, app::PaletteFont::shortcut()), std::ceil(60 - 0.5));
    EXPECT_EQ(measurer.calls, before + 1) << "another font measures afresh";
}

}  // namespace

#include "QuorinAction/UI/Popup/Model/PaletteListLayout.hpp"

namespace {

namespace list = app::PaletteListLayout;

std::vector<int> indices(const std::vector<list::PlacedRow>& rows) {
    std::vector<int> out;
    for (const auto& row : rows) out.push_back(row.index);
    return out;
}

TEST(PaletteListLayout, OnlyRowsInViewAndLeastScrolling) {
    // The list between the field row and the bottom bar of a 276 card: 276 - 42 - 32 = 202.
    const double viewport = 202;
    // Rows repeat every 33 (31 high, 2 apart) below a top padding of 4, so row 1 starts at 37; 8
    // on both sides leaves 324 of 340.
    EXPECT_EQ(list::rowFrame(1, 340), (core::Rect{{8, 37}, {324, 31}}));
    const struct {
        const char* name;
        int rows;
        double offset;
        std::vector<int> expected;
    } cases[] = {
        {"few rows", 2, 0, {0, 1}},
        {"exactly six fill the list", 6, 0, {0, 1, 2, 3, 4, 5}},
        {"many, at the top", 40, 0, {0, 1, 2, 3, 4, 5}},
        {"many, scrolled to row 30", 40, 4 + 33 * 30, {30, 31, 32, 33, 34, 35, 36}},
        {"many, half a row scrolled", 40, 20, {0, 1, 2, 3, 4, 5, 6}},
        {"none", 0, 0, {}},
    };
    // A row that merely touches the edge is not in view: at offset 0 row 6 starts at 4 + 198 =
    // 202, exactly the viewport's end. At offset 994 the view reaches 1196 and row 36 starts at
    // 1192, so seven rows show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indices(list::rowsInView(c.rows, 340, c.offset, viewport)), c.expected);
    }
    EXPECT_EQ(list::contentHeight(6), 6 * 31 + 5 * 2 + 8);
    EXPECT_EQ(list::offsetShowing(3, 40, 0, viewport), 0) << "visible rows need no scrolling";
    EXPECT_EQ(list::offsetShowing(6, 40, 0, viewport), 4 + 33 * 6 + 31 - viewport) << "down: the row's bottom at the edge";
    EXPECT_EQ(list::offsetShowing(2, 40, 500, viewport), 4 + 33 * 2) << "up: the row's top at the edge";
    // This is 1120, while the content of 1326 would allow scrolling to 1124: the last row's bottom
    // decides, not the content's end.
    EXPECT_EQ(list::offsetShowing(39, 40, 0, viewport), 4 + 33 * 39 + 31 - viewport) << "the end padding need not show";
    EXPECT_EQ(list::clampedOffset(-5, 3, viewport), 0);
}

}  // namespace
