// Reading selections from accessibility snapshots, without the clipboard.
#include <gtest/gtest.h>

#include "Gleaner/AXTextControlStrategy.hpp"
#include "Gleaner/AXWebAreaStrategy.hpp"
#include "GleanerTests/Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using testing::FakeElement;
using testing::markerRange;
using Target = AXElementInspector::Target;

// The two rectangles share no number, so the bounds of a result tell whether they came from the
// target or from the marker range.
const core::Rect kTargetBounds{{1, 2}, {3, 4}};
const core::Rect kMarkerBounds{{5, 6}, {7, 8}};

// A selected text with visible characters is taken as it is. When it is missing or blank, the text
// is cut out of the value by the range, and a range that doesn't fit gives no result at all rather
// than a shortened one.
TEST(AXTextControlStrategy, SelectedTextOrTheCutOfTheValue) {
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        std::optional<std::string> value;
        std::optional<AXValue> range;
        std::optional<std::string> text;
    };
    // Ranges are location and length in UTF-16 units. In "say hello now", {4, 5} skips "say " and
    // takes "hello"; in "ab", {1, 2} would end at 3, past the two units there. The emoji fills
    // units 0 and 1 and the space unit 2, so {3, 4} gives the four letters of the last word, while
    // {1, 2} starts in the middle of the emoji and is refused.
    const Case cases[] = {
        {"selected text", "word", "a word", AXValue{TextRange{2, 4}}, "word"},
        {"blank selection, range covers a word", "   ", "say hello now", AXValue{TextRange{4, 5}}, "hello"},
        {"range past the end", std::nullopt, "ab", AXValue{TextRange{1, 2}}, std::nullopt},
        {"negative location", std::nullopt, "ab", AXValue{TextRange{-1, 1}}, std::nullopt},
        {"zero length", std::nullopt, "ab", AXValue{TextRange{0, 0}}, std::nullopt},
        {"range after an emoji (two UTF-16 units)", std::nullopt, "\U0001F600 caf\u00E9!", AXValue{TextRange{3, 4}},
         "caf\u00E9"},
        {"range splitting an emoji", std::nullopt, "\U0001F600ab", AXValue{TextRange{1, 2}}, std::nullopt},
        {"value not a range", std::nullopt, "abc", AXValue{}, std::nullopt},
        {"blank cut", std::nullopt, "a   b", AXValue{TextRange{1, 3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        t.selectedText = c.selected;
        t.value = c.value;
        t.selectedTextRange = c.range;
        t.bounds = kTargetBounds;
        const auto result = AXTextControlStrategy::read(t);
        // A mismatch ends the whole test here, so below this line a result implies an expected
        // text and both dereferences are valid.
        ASSERT_EQ(result.has_value(), c.text.has_value());
        if (!result) continue;
        EXPECT_EQ(result->text, *c.text);
        EXPECT_EQ(result->strategy, SelectionStrategy::axTextControl);
        EXPECT_TRUE(result->isEditable);
        EXPECT_EQ(result->bounds, kTargetBounds);
        EXPECT_FALSE(result->html || result->rtf || result->sourceApp);
        EXPECT_TRUE(result->flavors.empty());
    }
}

// The text is looked for in order: the marker text already held by the target, then a fresh read
// of the range through its owner, then the plain selected text.
TEST(AXWebAreaStrategy, MarkerTextFreshMarkerStringOrSelectedText) {
    auto owner = std::make_shared<FakeElement>();
    owner->markerBounds = kMarkerBounds;
    auto failingBounds = std::make_shared<FakeElement>();
    struct Case {
        const char* name;
        AXElementRef owner;
        std::optional<TextMarkerRange> range;
        std::optional<std::string> markerText;
        std::optional<std::string> selected;
        std::optional<std::string> text;
        std::optional<core::Rect> bounds;
    };
    // With a range, the bounds come from its owner, and a failed query leaves them empty; the
    // target's bounds are used only when there is no range. In the last row the zero-width space
    // and the single space both count as blank, so nothing is left to report.
    const Case cases[] = {
        {"marker text with range bounds", owner, markerRange("page words"), "page words", std::nullopt, "page words",
         kMarkerBounds},
        {"bounds query fails: none, not the target's", failingBounds, markerRange("x"), "page words", std::nullopt,
         "page words", std::nullopt},
        {"marker text without range: target bounds", owner, std::nullopt, "page words", std::nullopt, "page words",
         kTargetBounds},
        {"fresh read of the range", owner, markerRange("fresh words"), std::nullopt, std::nullopt, "fresh words",
         kMarkerBounds},
        {"only selected text", nullptr, std::nullopt, std::nullopt, "plain", "plain", kTargetBounds},
        {"nothing", owner, markerRange("\u200B"), std::nullopt, " ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        t.selectedTextMarkerRangeOwner = c.owner;
        t.selectedTextMarkerRange = c.range;
        t.selectedMarkerText = c.markerText;
        t.selectedText = c.selected;
        t.bounds = kTargetBounds;
        const auto result = AXWebAreaStrategy::read(t);
        ASSERT_EQ(result.has_value(), c.text.has_value());
        if (!result) continue;
        EXPECT_EQ(result->text, *c.text);
        // Both sides are optionals, so the row with the failing query passes only if the bounds
        // are absent.
        EXPECT_EQ(result->bounds, c.bounds);
        EXPECT_EQ(result->strategy, SelectionStrategy::axWebArea);
        EXPECT_FALSE(result->isEditable);
    }
}

TEST(AXWebAreaStrategy, PollFreshReadsTheElementItself) {
    auto element = std::make_shared<FakeElement>();
    element->markerText = "\u200B";  // only a zero-width space
    element->selected = "word";
    auto result = AXWebAreaStrategy::pollFresh(element);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "word");
    EXPECT_FALSE(result->bounds);

    // The element still has "word" as its selected text, so this step shows that marker text wins
    // once it is no longer blank.
    element->markerText = "marked";
    element->markerBounds = kMarkerBounds;
    result = AXWebAreaStrategy::pollFresh(element);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "marked");
    EXPECT_EQ(result->bounds, kMarkerBounds);

    // An element with nothing set and a null pointer both give an empty result.
    EXPECT_FALSE(AXWebAreaStrategy::pollFresh(std::make_shared<FakeElement>()));
    EXPECT_FALSE(AXWebAreaStrategy::pollFresh(nullptr));
}

}  // namespace
}  // namespace gleaner
