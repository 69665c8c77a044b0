#include <gtest/gtest.h>

#include <string>

#include "QuorinAction/UI/Popup/Model/PanelKeyboardStretch.hpp"

namespace {

// The window system's account of the panel's keyboard, in the order it gave it, against the key
// mode stretches: b begins one, e ends key mode, + the panel was given the keyboard, - it was
// taken. Each case gives the losses counted (a 1 for each - counted as this stretch's, else 0).
TEST(PanelKeyboardStretchTest, ALossCountsOnlyAfterItsStretchWasGivenTheKeyboard) {
    struct Case {
        const char* name;
        const char* events;
        const char* counted;
        bool awaiting;
        bool holds;
    };
    const Case cases[] = {
        {"the keyboard given and taken", "b+-", "1", false, false},
        {"a loss before any gain is an earlier stretch's", "b-", "0", true, false},
        {"the palette's late loss before the card's gain, then the card's loss", "b+eb-+-", "01", false, false},
        {"the card's gain comes first: the palette's loss is gone with its stretch", "b+eb+-", "1", false, false},
        {"a loss the very moment after the gain still counts", "b+-+-", "11", false, false},
        {"taken twice, counted once", "b+--", "10", false, false},
        {"outside key mode nothing counts", "+-e+-", "00", false, false},
        {"leaving key mode first is no loss", "b+e-", "0", false, false},
        {"begun again (hidden in key mode): the new stretch awaits its own", "b+b-", "0", true, false},
        {"holding", "b-+", "0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::PanelKeyboardStretch stretch;
        std::string counted;
        for (const char* event = c.events; *event; ++event) {
            switch (*event) {
                case 'b': stretch.begin(); break;
                case 'e': stretch.end(); break;
                case '+': stretch.gained(); break;
                case '-': counted += stretch.lost() ? '1' : '0'; break;
            }
        }
        EXPECT_EQ(counted, c.counted);
        EXPECT_EQ(stretch.isAwaiting(), c.awaiting);
        EXPECT_EQ(stretch.holds(), c.holds);
    }
}

}  // namespace
