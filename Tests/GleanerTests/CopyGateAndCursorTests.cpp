// The copy trigger gate's rule over a window list, and the cursor kinds by name and by shape.
#include <gtest/gtest.h>

#include "Gleaner/CopyTriggerGate.hpp"
#include "Gleaner/CursorClassifier.hpp"

namespace gleaner {
namespace {

// Windows are opaque unless a case passes its own alpha.
OnScreenWindowInfo window(pid_t pid, std::optional<std::string> id, int layer, core::Rect frame, double alpha = 1.0) {
    return OnScreenWindowInfo{pid, std::move(id), layer, frame, alpha};
}

// The list runs from front to back. Windows that can't decide are passed over, and the first
// remaining one under the point settles the answer; if none remains, the answer is false.
TEST(CopyTriggerGate, DecidesByTheFirstWindowThatCanOwnTheKeyWindow) {
    const core::Rect display{{0, 0}, {1440, 900}};
    const core::Rect small{{100, 100}, {300, 200}};
    // Half a unit short of the display in both directions, yet expected to count as covering it,
    // so the comparison has to allow a small tolerance.
    const core::Rect almostAll{{0, 0}, {1439.5, 899.5}};
    const core::Point point{150, 150};
    const pid_t self = 10;
    // Taking an id from each set keeps the cases valid when the sets change, but neither set may
    // be empty.
    const std::string chrome = *CopyTriggerGate::systemChromeBundleIDs().begin();
    const std::string panel = *CopyTriggerGate::systemUIBundleIDs().begin();
    struct Case {
        const char* name;
        std::vector<OnScreenWindowInfo> windows;
        bool expected;
    };
    // Size works in opposite ways: a floating window of an ordinary app counts only when it covers
    // the display, a system panel only when it is smaller. In the last case the frame spans x from
    // 0 to 150 and the point has x = 150, which is already outside, so no window is left.
    const std::vector<Case> cases{
        {"ordinary window of any app", {window(20, "org.app", 0, small)}, false},
        {"small floating window of another app", {window(20, "org.app", 3, small)}, false},
        {"floating window covering the display", {window(20, "org.app", 3, almostAll)}, true},
        {"system panel smaller than the display", {window(30, panel, 20, small)}, true},
        {"system layer over the whole display", {window(30, panel, 20, display)}, false},
        {"own window on top", {window(self, "velloq", 101, small)}, false},
        {"chrome passed over, the floating one below decides",
         {window(40, chrome, 3, almostAll), window(20, "org.app", 3, almostAll)},
         true},
        {"no application id passed over", {window(20, std::nullopt, 101, display)}, false},
        {"transparent window passed over", {window(20, "org.app", 3, almostAll, 0.0), window(21, "b", 0, display)}, false},
        {"desktop layer passed over", {window(20, "org.app", -1, display)}, false},
        {"point on the maximum edge lies outside", {window(20, "org.app", 3, {{0, 0}, {150, 900}})}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopyTriggerGate::isForeignOverlay(c.windows, point, 20, self, display), c.expected) << c.name;
    }
    // The same window gives true in the table above, so the two false answers come only from the
    // missing frontmost process or the missing display.
    const std::vector<OnScreenWindowInfo> covering{window(20, "org.app", 3, almostAll)};
    EXPECT_FALSE(CopyTriggerGate::isForeignOverlay(covering, point, std::nullopt, self, display));
    EXPECT_FALSE(CopyTriggerGate::isForeignOverlay(covering, point, 20, self, std::nullopt));
    // The message cuts fractions off instead of rounding: 1439.5 by 899.5 is printed as 1439x899.
    EXPECT_EQ(CopyTriggerGate::suppressionMessage(covering, point, 20, self),
              "copy gate: suppressed at (150,150) — frontmost=20 self=10 top[owner=20 layer=3 alpha=1.0 "
              "frame=(0,0) 1439x899]");
}

// Rows of a cursor image drawn as text: '#' opaque, '.' transparent.
CursorClassifier::CursorImage image(const std::vector<std::string>& rows, std::uint32_t alpha = 0xFF) {
    // The width is taken from the first row, so there must be at least one row and all must be
    // equally long.
    CursorClassifier::CursorImage result{static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), {}};
    for (const auto& row : rows) {
        // Alpha sits in the top byte, so '#' with alpha 25 becomes 0x19000000. A '.' is white with
        // alpha 0, which lets a test fail if colour is read where only opacity should count.
        for (const char c : row) result.pixels.push_back(c == '#' ? (alpha << 24) | 0x000000u : 0x00FFFFFFu);
    }
    return result;
}

TEST(CursorClassifier, NamesThenShape) {
    EXPECT_EQ(CursorClassifier::classifyName("xterm"), CursorClass::beam);
    EXPECT_EQ(CursorClassifier::classifyName("left_ptr"), CursorClass::arrow);
    EXPECT_EQ(CursorClassifier::classifyName("hand2"), CursorClass::pointingHand);
    EXPECT_EQ(CursorClassifier::classifyName("crossed_circle"), CursorClass::other);
    // A name that isn't known gives unknown, which differs from other, the answer for a known name
    // outside the main kinds.
    EXPECT_EQ(CursorClassifier::classifyName("watch"), CursorClass::unknown);

    // A stem one pixel wide and 16 high, with a bar of three pixels at each end.
    std::vector<std::string> beam(16, ".#.");
    beam.front() = beam.back() = "###";
    EXPECT_EQ(CursorClassifier::classify(image(beam)), CursorClass::beam);
    EXPECT_EQ(CursorClassifier::classify("", image(beam)), CursorClass::beam);
    // The picture is a beam but the answer is arrow: a recognised name wins over the shape.
    EXPECT_EQ(CursorClassifier::classify("left_ptr", image(beam)), CursorClass::arrow);

    // A solid block, a fully transparent picture and an image without pixels have no outline to
    // judge and must not be forced into a kind.
    EXPECT_EQ(CursorClassifier::classify(image(std::vector<std::string>(8, "########"))), CursorClass::unknown);
    EXPECT_EQ(CursorClassifier::classify(image({"....", "...."})), CursorClass::unknown);
    EXPECT_EQ(CursorClassifier::classify(CursorClassifier::CursorImage{}), CursorClass::unknown);
    // Alpha 24 is not opaque; 25 is.
    EXPECT_EQ(CursorClassifier::classify(image(beam, 24)), CursorClass::unknown);
    EXPECT_EQ(CursorClassifier::classify(image(beam, 25)), CursorClass::beam);

    // The left edge is straight and each row grows by one pixel until the full width of 8 is
    // reached in the eighth row.
    const std::vector<std::string> arrow{"#.......", "##......", "###.....", "####....", "#####...",
                                         "######..", "#######.", "########", "########", "########"};
    EXPECT_EQ(CursorClassifier::classify(image(arrow)), CursorClass::arrow);
    // Unlike the arrow, this outline starts in the middle of the top row and widens to both sides.
    const std::vector<std::string> hand{"...##...", "..####..", ".######.", ".######.", "########",
                                        "########", ".######.", ".######.", "..#####."};
    EXPECT_EQ(CursorClassifier::classify(image(hand)), CursorClass::pointingHand);
}

}  // namespace
}  // namespace gleaner
