/*
 * Checks where a toast is placed, how wide it stays and how its text is shortened. A ToastPlacer
 * centres the content on an anchor, clamps the content to one screen's work area and returns the
 * panel, which is the content grown by the inset on each side. It remembers the last anchor, so
 * the order of place() calls matters and the tables use a fresh placer for each row. The message
 * tests need no placer and count characters as a reader sees them, not bytes or code points.
 */
#include <gtest/gtest.h>

#include <string>

#include "QuorinAction/UI/Popup/Model/ToastMessage.hpp"
#include "QuorinAction/UI/Popup/Model/ToastPlacer.hpp"
#include "AppTests/UI/Popup/Model/PopupModelSupport.hpp"

namespace {

using app::ScreenSpace;
using app::ToastMessage;
using app::ToastPlacer;
using apptest::flipped;
using apptest::H;
using apptest::rect;

const ScreenSpace oneScreen({apptest::screen(rect(0, 0, 1440, 900))});
constexpr core::Size content{200, 30};
constexpr double inset = 8;

TEST(ToastPlacer, PlacementWithTheLastAnchor) {
    struct Case {
        const char* name;
        ScreenSpace space;
        std::optional<core::Rect> anchor;
        std::optional<std::size_t> pointerScreen;
        core::Rect expected;  // the panel, content plus the inset
    };
    // The panel is 216 x 46 for content of 200 x 30, so a 1 x 1 anchor at (700, 450) gives 700.5 -
    // 108 = 592.5 and 450.5 - 23 = 427.5. Clamping acts on the content: at the right edge it
    // starts at 1440 - 200 = 1240 and the panel at 1232. The pointer's screen counts only if the
    // anchor touches no screen or there is none; the straddling row ignores pointer screen 1.
    const Case cases[] = {
        {"centred on a point anchor", oneScreen, rect(700, 450, 1, 1), 0, rect(592.5, 427.5, 216, 46)},
        // The content ends at the work area's edge; the transparent inset may lie beyond it.
        {"near the right edge the content moves left", oneScreen, rect(1430, 450, 1, 1), 0,
         rect(1232, 427.5, 216, 46)},
        {"near the top", oneScreen, rect(700, 2, 1, 1), 0, rect(592.5, -8, 216, 46)},
        {"centred over the bar on a second screen", apptest::sideBySide(), rect(2000, 300, 600, 50), 0,
         rect(2192, 302, 216, 46)},
        {"an anchor in a logical gap takes the pointer's screen", apptest::mixedWithGap(), rect(1500, 100, 1, 1), 1,
         rect(2552, 77.5, 216, 46)},
        {"an anchor straddling the seam takes the first screen it touches", apptest::sideBySide(),
         rect(1800, 300, 200, 50), 1, rect(1712, 302, 216, 46)},
        {"no anchor ever: centred on the pointer's screen", apptest::sideBySide(), std::nullopt, 1,
         rect(2452, 337, 216, 46)},
        {"no screens: the fallback area", ScreenSpace(), rect(1000, 1000, 1, 1), std::nullopt,
         rect(592, 562, 216, 46)},
        {"content wider than the work area starts at its left", ScreenSpace({apptest::screen(rect(0, 0, 150, 900))}),
         rect(700, 450, 1, 1), 0, rect(-8, 427.5, 216, 46)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToastPlacer placer;
        const auto frame = placer.place(content, inset, c.anchor, c.space, c.pointerScreen);
        EXPECT_EQ(frame, c.expected);
        // Leaves out the rows that cannot pass the containment check: the space without screens
        // and the screen 150 wide, narrower than the content.
        const bool fits = !c.space.empty() && c.space.screens().front().frame().size.width >= content.width;
        if (fits) {
            // Taking the inset off again leaves the content, the only part that has to lie inside
            // the work area.
            EXPECT_TRUE(apptest::inOneWorkArea(app::rect::inset(frame, inset), c.space));
        }
    }
}

TEST(ToastPlacer, ContentTallerThanTheWorkAreaKeepsItsLowerEdgeInside) {
    // Rows in bottom-left-origin numbers: a 1440 x 900 screen whose visible frame leaves a
    // 70-pixel dock below and a 25-pixel menu bar above, turned once into top-left.
    const ScreenSpace docked({apptest::screen(rect(0, 0, 1440, 900), flipped(0, 70, 1440, 805, H))});
    struct Case {
        const char* name;
        core::Rect anchor;
        core::Size content;
        core::Rect expected;  // the panel, content plus the inset
    };
    // In these numbers the visible frame runs from 70 to 875. Content pushed down from the menu
    // bar starts at 875 - 30 = 845 and its panel at 837. For content taller than 805 both edges
    // cannot fit, and the lower one wins: it sits at 70, the panel at 62, wherever the anchor is.
    const Case cases[] = {
        {"taller than the visible frame: the lower edge on the dock", rect(700, 450, 1, 1), {200, 900},
         rect(592.5, 62, 216, 916)},
        {"taller, anchored near the top: still the lower edge", rect(700, 880, 1, 1), {200, 900},
         rect(592.5, 62, 216, 916)},
        {"exactly as tall: it fills the visible frame", rect(700, 450, 1, 1), {200, 805}, rect(592.5, 62, 216, 821)},
        {"fitting, anchored over the dock: moved up onto it", rect(700, 20, 1, 1), {200, 30}, rect(592.5, 62, 216, 46)},
        {"fitting, anchored by the menu bar: moved down under it", rect(700, 890, 1, 1), {200, 30},
         rect(592.5, 837, 216, 46)},
    };
    const auto topLeft = [](const core::Rect& r) { return flipped(r, H); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToastPlacer placer;
        EXPECT_EQ(placer.place(c.content, inset, topLeft(c.anchor), docked, 0), topLeft(c.expected));
    }
}

TEST(ToastPlacer, AShowWithoutAnAnchorStaysAtTheLastOne) {
    ToastPlacer placer;
    const auto anchored = placer.place(content, inset, rect(700, 450, 1, 1), oneScreen, 0);
    // The remembered anchor is the rectangle, not the resulting frame, so a toast of another size
    // is centred on it anew: 700.5 - 90 = 610.5 and 450.5 - 15 = 435.5.
    EXPECT_EQ(placer.place({180, 30}, 0, std::nullopt, oneScreen, 0), rect(610.5, 435.5, 180, 30));
    EXPECT_EQ(placer.place(content, inset, std::nullopt, oneScreen, 0), anchored);
    EXPECT_EQ(placer.lastAnchorFrame(), rect(700, 450, 1, 1));
    // Being static, this ignores the remembered anchor and centres on the screen: 720 - 108 = 612.
    EXPECT_EQ(ToastPlacer::centerOnScreen(content, inset, oneScreen, 0), rect(612, 427, 216, 46));
}

TEST(ToastPlacer, ReservedWidthKeepsACancellableToastAsWideWhileHovered) {
    // The width grows by what the second argument exceeds the third, rounded up: 120 + 20.2 =
    // 140.2 becomes 141. A smaller second argument never narrows the toast.
    EXPECT_EQ(ToastPlacer::reservedWidth(120, 80.2, 60), 141);
    EXPECT_EQ(ToastPlacer::reservedWidth(120, 60, 60), 120);
    EXPECT_EQ(ToastPlacer::reservedWidth(120, 50, 60), 120);
}

TEST(ToastMessage, FormatMessage) {
    const std::string forty(40, 'a');
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string accented41;
    // Each turn adds a letter and a combining accent, two code points that show as one character.
    for (int i = 0; i < 41; ++i) accented41 += "e\u0301";
    std::string accented39;
    for (int i = 0; i < 39; ++i) accented39 += "e\u0301";
    struct Case {
        const char* name;
        std::string message;
        int limit;
        std::string expected;
    };
    // Trimming comes before counting, and the ellipsis takes one place of the limit: 41 characters
    // at limit 40 keep 39. Each line break turns into its own space, with CR LF as one break, so
    // "a\n\nb" gets two. The family emoji joins three people with zero-width joiners and must not
    // be split.
    const Case cases[] = {
        {"line breaks become single spaces", "one\r\ntwo\nthree\rfour", 40, "one two three four"},
        {"ends trimmed before the limit", " \n\t hello \r\n ", 40, "hello"},
        {"inner white space kept", "a\n\nb  c", 40, "a  b  c"},
        {"40 characters whole", forty, 40, forty},
        {"41 characters: 39 and an ellipsis", forty + "b", 40, std::string(39, 'a') + "\u2026"},
        {"trailing spaces do not count", forty + "   \n", 40, forty},
        {"combining marks count as one", accented41, 40, accented39 + "\u2026"},
        {"40 accented characters whole, though 80 scalars", accented39 + "e\u0301", 40, accented39 + "e\u0301"},
        {"a short message beyond ASCII whole", "Summarizing\u2026", 12, "Summarizing\u2026"},
        {"emoji sequences count as one", family + family + family + family, 3, family + family + "\u2026"},
        {"limit 1: the first character without an ellipsis", family + "xyz", 1, family},
        {"limit 0: empty", "hello", 0, ""},
        {"a negative limit: empty", "hello", -3, ""},
        {"empty", "", 40, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToastMessage::formatMessage(c.message, c.limit), c.expected);
    }
}

}  // namespace
