// Moving a row into a gap, the gap under the pointer and where its insertion bar stands; the
// banner's first line.
#include <gtest/gtest.h>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Preferences/Model/NoticeBannerTitle.hpp"
#include "QuorinAction/UI/Preferences/Model/RowReordering.hpp"

namespace {

using namespace app;
using ReorderIds = std::vector<std::string>;

// Gaps are counted in the list as it stands before the move, from 0 above the first row to 4 below
// the last. Lifting "b" shifts the later rows up by one, so gap 3 becomes index 2 and gives a, c,
// b, d. Gaps 1 and 2 both border "b" and leave the order alone.
TEST(RowReordering, MovesTheRowIntoTheClampedGap) {
    const ReorderIds ids = {"a", "b", "c", "d"};
    struct Case {
        int gap;
        ReorderIds expected;
    };
    // Out-of-range gaps are clamped: -5 acts as gap 0 and 99 as gap 4.
    const Case cases[] = {
        {3, {"a", "c", "b", "d"}},  {0, {"b", "a", "c", "d"}}, {4, {"a", "c", "d", "b"}}, {1, ids}, {2, ids},
        {-5, {"b", "a", "c", "d"}}, {99, {"a", "c", "d", "b"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        EXPECT_EQ(RowReordering::reordering(ids, "b", c.gap), c.expected);
    }
    EXPECT_EQ(RowReordering::reordering(ids, "a", 4), (ReorderIds{"b", "c", "d", "a"}));
    EXPECT_EQ(RowReordering::reordering(ids, "d", 0), (ReorderIds{"d", "a", "b", "c"}));
}

TEST(RowReordering, AnUnknownIdChangesNothingAndARepeatedOneMovesOnlyItsFirst) {
    EXPECT_EQ(RowReordering::reordering({"a", "b"}, "z", 0), (ReorderIds{"a", "b"}));
    EXPECT_EQ(RowReordering::reordering({}, "z", 0), ReorderIds{});
    // Only the first "a" is lifted, leaving b, a, c; gap 4 then becomes index 3, behind the "c".
    EXPECT_EQ(RowReordering::reordering({"a", "b", "a", "c"}, "a", 4), (ReorderIds{"b", "a", "c", "a"}));
}

TEST(RowReordering, GapUnderThePointerCountsTheCentresAboveIt) {
    const std::vector<RowReordering::Span> rows = {{0, 20}, {20, 40}, {40, 60}};
    struct Case {
        double y;
        int gap;
    };
    // The centres are 10, 30 and 50, and one counts only when it lies strictly above y: 30 gives
    // gap 1, 31 gives gap 2.
    const Case cases[] = {{-10, 0}, {5, 0}, {10, 0}, {15, 1}, {30, 1}, {31, 2}, {55, 3}, {70, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(RowReordering::insertionGap(c.y, rows), c.gap);
    }
    EXPECT_EQ(RowReordering::insertionGap(10, {}), 0);
}

TEST(RowReordering, InsertionBarStandsAtTheTopOfTheGapsRow) {
    const std::vector<RowReordering::Span> rows = {{0, 20}, {20, 40}, {40, 60}};
    EXPECT_EQ(RowReordering::insertionY(0, rows), 0.0);
    EXPECT_EQ(RowReordering::insertionY(-1, rows), 0.0);
    EXPECT_EQ(RowReordering::insertionY(1, rows), 20.0);
    EXPECT_EQ(RowReordering::insertionY(2, rows), 40.0);
    // No row starts at gap 3, so the bar takes the bottom edge of the last row, as it does for
    // larger gaps.
    EXPECT_EQ(RowReordering::insertionY(3, rows), 60.0);
    EXPECT_EQ(RowReordering::insertionY(9, rows), 60.0);
    // Without rows there is no value at all, because 0 would be a real position.
    EXPECT_EQ(RowReordering::insertionY(0, {}), std::nullopt);
}

TEST(NoticeBannerTitle, ConfirmationsAskWithTheirVerb) {
    struct Case {
        const char* name;
        bool confirmation;
        std::optional<std::string> verb;
        std::string title;
        std::string label;
    };
    // The title becomes a question only when a confirmation has a verb. The label uses the verb
    // either way and falls back to the localized Continue without one.
    const Case cases[] = {
        {"delete", true, "Delete", core::L("Delete?"), "Delete"},
        {"uninstall", true, "Uninstall", core::L("Uninstall?"), "Uninstall"},
        {"another verb", true, "Reset", "Reset?", "Reset"},
        {"no verb", true, std::nullopt, "Remove the group", core::L("Continue")},
        {"plain notice", false, "Delete", "Remove the group", "Delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoticeBannerTitle::displayTitle("Remove the group", c.confirmation, c.verb), c.title);
        EXPECT_EQ(NoticeBannerTitle::confirmLabel(c.verb), c.label);
    }
}

}  // namespace
