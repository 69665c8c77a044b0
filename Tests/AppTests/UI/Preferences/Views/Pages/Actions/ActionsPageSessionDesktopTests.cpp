// The Actions page in the running application, as a new user tries it: on a private X server with
// openbox and the accessibility bus, a selection in the text fixture shows the bar; in Settings the
// user searches the list from the top bar, switches the found action off with the keyboard, and
// the next bar goes without it; switched on again, the next bar has it back. The page's controls
// and the bar's buttons are found by their accessible names, as a screen reader finds them.
#include <gtest/gtest.h>

#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Preferences/SettingsDesktopSupport.hpp"

namespace {

using namespace settingsdesktop;

class ActionsPageSessionDesktopTest : public SettingsDesktopTest {
protected:
    /// The screen centre of the outline's showing row named `title`.
    std::optional<std::pair<int, int>> rowCentre(const std::string& title) {
        for (const auto role : {ATSPI_ROLE_TREE_ITEM, ATSPI_ROLE_TABLE_CELL}) {
            if (auto centre = tree.centreOf(title, role)) return centre;
        }
        return std::nullopt;
    }

    /// Selects the outline's row named `title` with a click and flips its switch with Space.
    void switchRow(const std::string& title) {
        const auto centre = settledCentre([&] { return rowCentre(title); });
        ASSERT_TRUE(centre) << "no outline row " << title;
        input.moveTo(centre->first, centre->second);
        input.button(true);
        input.button(false);
        ASSERT_TRUE(keyboardInVelloq()) << "the click on " << title << " left the keyboard elsewhere";
        input.chord({XK_space});
    }

    bool storedOff(const std::string& id) {
        const auto object = stored("disabledActionIDs");
        const auto* ids = object ? object->getIf<core::PropertyList::Array>() : nullptr;
        if (!ids) return false;
        for (const auto& entry : *ids) {
            if (const auto* text = entry.getIf<std::string>(); text && *text == id) return true;
        }
        return false;
    }
};

TEST_F(ActionsPageSessionDesktopTest, ASearchedActionSwitchedOffLeavesTheNextBarUntilItIsSwitchedOnAgain) {
    ASSERT_NO_FATAL_FAILURE(startOn("customize"));
    const std::string title = "Count";
    std::vector<std::string> seen;
    ASSERT_TRUE(selectInFixture());
    ASSERT_TRUE(barButtonsAre([&](const auto& names) { return contains(names, title); }, seen))
        << "the first bar: " << joined(seen);

    // Found from the top bar's search, switched off from the keyboard.
    openSettings("^Actions$");
    ASSERT_NO_FATAL_FAILURE(typeInto("Search Actions", "count"));
    const bool filtered = DesktopSession::waitFor([&] { return !rowCentre("Copy") && rowCentre(title); }, 30s);
    EXPECT_TRUE(bartest::saveArtifact(pictureOf("^Actions$"), "settings-actions-session-search"));
    ASSERT_TRUE(filtered) << "the search leaves " << title << " alone; the keyboard is on " << tree.focused();
    ASSERT_NO_FATAL_FAILURE(switchRow(title));
    const bool off = DesktopSession::waitFor([&] { return storedOff("builtin.count"); }, 20s);
    EXPECT_TRUE(bartest::saveArtifact(pictureOf("^Actions$"), "settings-actions-session-search-off"));
    ASSERT_TRUE(off) << popuptest::readFile(core::UserDefaults::standardFile()) << popuptest::readFile(popuptest::logFile());

    ASSERT_TRUE(selectInFixture());
    ASSERT_TRUE(barButtonsAre([&](const auto& names) { return !contains(names, title) && contains(names, "Copy"); }, seen))
        << "the bar after switching it off: " << joined(seen);

    // On again: the next bar has it back.
    openSettings("^Actions$");
    ASSERT_NO_FATAL_FAILURE(switchRow(title));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !storedOff("builtin.count"); }, 20s));
    ASSERT_TRUE(selectInFixture());
    EXPECT_TRUE(barButtonsAre([&](const auto& names) { return contains(names, title); }, seen))
        << "the bar after switching it on: " << joined(seen);
}

}  // namespace
