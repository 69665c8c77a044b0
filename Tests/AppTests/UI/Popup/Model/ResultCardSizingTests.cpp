/*
 * Checks card sizes as tables of inputs and exact results, with a measurer whose character width
 * is fixed, so the arithmetic can be done by hand. Text is measured and then held between a floor
 * and a ceiling, images and PDF pages go by their aspect ratio, and other files have a set shape.
 * The popup's size bears on all three, more strongly once the user has chosen it. The tests share
 * no changing state.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppTests/UI/Popup/Support/FixedAdvanceMeasurer.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardSizing.hpp"

namespace {

using app::ResultCardSizeInput;
using app::ResultCardSizing;
using core::FileOutputKind;
using core::Size;
using testsupport::FixedAdvanceMeasurer;
using testsupport::manyLines;

const std::string longLine(200, 'x');   // 1,400 pixels on one line
// Sixty lines need 60 x 20.5 + 106 = 1,336 pixels as text and 60 x 17 + 106 = 1,126 as a file,
// beyond the height limits below, so the limit decides.
const std::string tallText = manyLines(60);

// The width floor is 220 and its ceiling 320; the follow-up field moves them to 340 and 400.
// Height runs from 200 to 280. A popup size replaces the ceilings, so a card can grow past them.
// Once the user has sized the popup, that size is taken even where the text needs less, with the
// width floor still applied.
TEST(ResultCardSizing, TextCardsBetweenFloorsCeilingsAndThePopupsSize) {
    struct Case {
        const char* name;
        std::string text;
        std::string title;
        bool followUp;
        std::optional<Size> maxSize;
        bool userSized;
        bool diffToggle;
        Size expected;
    };
    // Characters are seven pixels wide, so 35 of them give 245 + 33 = 278, which lies between
    // floor and ceiling and stands. The 200-character line would need 1,433 and is cut to the
    // popup's 500; there it wraps into 4 lines, 82 + 106 = 188, raised to 200.
    const Case cases[] = {
        {"blank text and title", "  \n ", "", false, std::nullopt, false, false, {220, 200}},
        {"blank with the follow-up field", "", "", true, std::nullopt, false, false, {340, 200}},
        // 100 characters wrap at 288 pixels into 3 lines: 3 x 20.5 + 106 = 168, raised to 200.
        {"long line", std::string(100, 'x'), "", false, std::nullopt, false, false, {320, 200}},
        {"long line with the follow-up field", std::string(100, 'x'), "", true, std::nullopt, false, false, {400, 200}},
        {"many lines scroll at 280", tallText, "", false, std::nullopt, false, false, {220, 280}},
        // "short" is 35 + 33 = 68 wide, below the floor; one line 20.5 + 106 = 127 high.
        {"short text", "  short\n", "", false, std::nullopt, false, false, {220, 200}},
        {"natural width between the bounds", std::string(35, 'x'), "", false, std::nullopt, false, false, {278, 200}},
        {"wide text grows to the popup's width", longLine, "", false, Size{500, 600}, false, false, {500, 200}},
        {"tall text grows to the popup's height", tallText, "", false, Size{500, 600}, false, false, {220, 600}},
        {"user size is exact", longLine, "", false, Size{500, 600}, true, false, {500, 600}},
        {"user size is exact for a blank text", "", "", true, Size{500, 600}, true, false, {500, 600}},
        {"user width below the floor", "", "", false, Size{150, 300}, true, false, {220, 300}},
        {"user width below the follow-up floor", "", "", true, Size{150, 300}, true, false, {340, 300}},
        // Wrapped at 188 pixels: 8 lines, 164 + 106 = 270.
        {"popup narrower than the floor", longLine, "", false, Size{150, 300}, false, false, {220, 270}},
        // Title of 20 characters: 140 + 86 + 48 = 274; with the toggle 140 + 86 + 74 = 300.
        {"title widens the card", "", std::string(20, 'T'), false, std::nullopt, false, false, {274, 200}},
        {"title widens more with the toggle", "", std::string(20, 'T'), false, std::nullopt, false, true, {300, 200}},
        {"title ignored once user-sized", "", std::string(20, 'T'), false, std::nullopt, true, false, {220, 200}},
    };
    const FixedAdvanceMeasurer measurer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultCardSizeInput input;
        input.measuredText = c.text;
        input.title = c.title;
        input.showsFollowUp = c.followUp;
        input.maxSize = c.maxSize;
        input.isUserSized = c.userSized;
        input.showsDiffToggle = c.diffToggle;
        EXPECT_EQ(ResultCardSizing::size(input, measurer), c.expected);
    }
}

// The ratio a is width over height and picks a portrait, square or landscape shape. Images of up
// to 160 both ways get the small card before the ratio counts: 160 x 160 would otherwise be 350 x
// 330. Unlike a text card, a user-sized image card has no floor, so 150 x 120 stays.
TEST(ResultCardSizing, ImageAndPDFShapes) {
    struct Case {
        const char* name;
        std::optional<Size> image;
        std::optional<Size> userSize;
        bool userSized;
        Size expected;
    };
    // One pixel past the small limit, 161 x 10 goes by its ratio of 16.1: 16.1 x 108 + 56 is about
    // 1,795, capped to 460. With no usable image size the width follows the popup, so 420 stays
    // and 300 is raised to 340.
    const Case cases[] = {
        {"not loaded", std::nullopt, std::nullopt, false, {370, 290}},
        {"zero size counts as not loaded", Size{0, 10}, std::nullopt, false, {370, 290}},
        {"not loaded, narrow popup", std::nullopt, Size{300, 500}, false, {340, 290}},
        {"not loaded, wide popup", std::nullopt, Size{420, 500}, false, {420, 290}},
        {"small image", Size{100, 100}, std::nullopt, false, {320, 240}},
        {"small image at the limit", Size{160, 160}, Size{400, 300}, false, {400, 240}},
        {"161 wide is not small", Size{161, 10}, std::nullopt, false, {460, 250}},
        // a = 2: height 275, raw 2 x 133 + 56 = 322, raised to 370.
        {"landscape 2:1", Size{1000, 500}, std::nullopt, false, {370, 275}},
        // a = 3: height 250, raw 3 x 108 + 56 = 380.
        {"landscape 3:1", Size{3000, 1000}, std::nullopt, false, {380, 250}},
        // a = 5: raw 596, capped to 460, or to a wider popup.
        {"landscape 5:1", Size{2000, 400}, std::nullopt, false, {460, 250}},
        {"landscape 5:1, wide popup", Size{2000, 400}, Size{520, 400}, false, {520, 250}},
        {"landscape 5:1, narrow popup", Size{2000, 400}, Size{300, 400}, false, {460, 250}},
        // a = 0.4: 0.4 x 238 + 64 = 159.2, raised to 320.
        {"portrait", Size{400, 1000}, std::nullopt, false, {320, 380}},
        // a = 0.8: 0.8 x 238 + 64 = 254.4, raised to 320; a = 0.84 stays portrait.
        {"portrait near square", Size{840, 1000}, std::nullopt, false, {320, 380}},
        {"square", Size{1000, 1000}, std::nullopt, false, {350, 330}},
        {"square upper bound", Size{1350, 1000}, std::nullopt, false, {350, 330}},
        // a = 1.5: raw 1.5 x 133 + 56 = 255.5, raised to 370.
        {"just landscape", Size{1500, 1000}, std::nullopt, false, {370, 275}},
        // a = 2.5: raw 2.5 x 108 + 56 = 326, raised to 370; a = 2.9: 369.2 → 370; a = 2.95: 374.6 → 375.
        {"raw width rounded up", Size{2950, 1000}, std::nullopt, false, {375, 250}},
        {"user size taken unchanged", Size{1000, 500}, Size{150, 120}, true, {150, 120}},
    };
    const FixedAdvanceMeasurer measurer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultCardSizing::imageCardSize(c.image, c.userSize, c.userSized), c.expected);
        for (const auto kind : {FileOutputKind::image, FileOutputKind::pdf}) {
            // Built afresh for each kind, as the two read their size from different fields and the
            // image's must not stand in for the PDF's.
            ResultCardSizeInput input;
            input.fileKind = kind;
            input.maxSize = c.userSize;
            input.isUserSized = c.userSized;
            (kind == FileOutputKind::image ? input.previewImageSize : input.previewPDFPageSize) = c.image;
            // A long text or title never changes a file card.
            input.measuredText = longLine;
            input.title = longLine;
            EXPECT_EQ(ResultCardSizing::size(input, measurer), c.expected);
        }
    }
}

// A text file is sized like a text card, but with lines of 17 instead of 20.5; an unloaded and an
// empty one both end at the floor. Other files are 370 x 340, or as wide as the popup but at least
// 340. Their height stays 340 even in a popup 200 high, until the user has sized it.
TEST(ResultCardSizing, TextAndOtherFiles) {
    struct Case {
        const char* name;
        FileOutputKind kind;
        std::optional<std::string> fileText;
        std::optional<Size> maxSize;
        bool userSized;
        Size expected;
    };
    const Case cases[] = {
        {"text not loaded", FileOutputKind::text, std::nullopt, std::nullopt, false, {220, 200}},
        {"empty text file", FileOutputKind::text, std::string(), std::nullopt, false, {220, 200}},
        // 40 characters: 280 + 33 = 313 wide; one line of 17 + 106 = 123 high, raised to 200.
        {"one line", FileOutputKind::text, std::string(40, 'a'), std::nullopt, false, {313, 200}},
        {"wide text file", FileOutputKind::text, longLine, std::nullopt, false, {320, 200}},
        {"tall text file", FileOutputKind::text, tallText, std::nullopt, false, {220, 280}},
        {"tall text file in a tall popup", FileOutputKind::text, tallText, Size{500, 600}, false, {220, 600}},
        {"text file user-sized", FileOutputKind::text, tallText, Size{150, 300}, true, {220, 300}},
        {"other", FileOutputKind::other, std::nullopt, std::nullopt, false, {370, 340}},
        {"other in a narrow popup", FileOutputKind::other, std::nullopt, Size{300, 200}, false, {340, 340}},
        {"other in a wide popup", FileOutputKind::other, std::nullopt, Size{420, 200}, false, {420, 340}},
        {"other user-sized below the floor", FileOutputKind::other, std::nullopt, Size{150, 250}, true, {340, 250}},
    };
    const FixedAdvanceMeasurer measurer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultCardSizeInput input;
        input.fileKind = c.kind;
        input.maxSize = c.maxSize;
        input.isUserSized = c.userSized;
        // The follow-up flag never matters for a file: the field never shows with one.
        input.showsFollowUp = true;
        // The view borrows the string in the table row, which outlives the call because c refers
        // into cases. Rows without text leave the field unset, meaning not loaded.
        if (c.fileText) input.previewFileText = std::string_view(*c.fileText);
        EXPECT_EQ(ResultCardSizing::size(input, measurer), c.expected);
    }
}

// The arguments are value, minimum and maximum. The third check is the case of a popup narrower
// than the floor: a maximum of 150 under a minimum of 220 gives 220, so the floor wins.
TEST(ResultCardSizing, BoundedNeverLetsTheMaximumFallBelowTheMinimum) {
    EXPECT_EQ(ResultCardSizing::bounded(100, 220, 320), 220);
    EXPECT_EQ(ResultCardSizing::bounded(500, 220, 320), 320);
    EXPECT_EQ(ResultCardSizing::bounded(500, 220, 150), 220);
    EXPECT_EQ(ResultCardSizing::bounded(250, 220, 320), 250);
}

}  // namespace
