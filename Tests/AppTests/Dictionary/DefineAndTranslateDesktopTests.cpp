// Define and Translate in the running application, as a new user meets them: on a private X
// server with openbox, a word double-clicked in the text fixture is defined from the machine's
// WordNet, and a sentence selected with the user's locale set to Spanish is translated by
// Apertium; each result shows in the card, light and dark.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "QuorinAction/Dictionary/LocalDictionary.hpp"
#include "QuorinAction/Translation/ApertiumTranslator.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Popup/Support/PopupDesktopSupport.hpp"
#include <X11/keysym.h>

namespace {

using namespace popuptest;

std::size_t scalarCount(const std::string& text) {
    std::size_t count = 0;
    for (const unsigned char byte : text) count += (byte & 0xC0) != 0x80;
    return count;
}

class DefineAndTranslateDesktopTest : public TextFixtureDesktopTest,
                                      public ::testing::WithParamInterface<const char*> {
protected:
    /// The settings the application starts with: `actionID` leads the bar, in the scheme tested.
    static void writeDefaults(const std::string& actionID) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const auto folder =
            (config && *config ? std::filesystem::path(config) : testsupport::home() / ".config") / "QuorinAction";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "defaults.json")
            << R"({"action.order":[")" << actionID << R"("],"popupThemeColor":")" << GetParam() << R"("})";
    }

    /// Replaces the fixture's text by `text`, typed as a user would.
    void typeIntoTheFixture(const std::string& text) {
        input.moveTo(origin->left + 300, origin->top + 150);
        input.button(true);
        input.button(false);
        input.chord({XK_Control_L, XK_a});
        typeText(input, text);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return readFile(textFile) == text; }, 30s))
            << "the fixture holds: " << readFile(textFile).substr(0, 200);
    }

    /// Clicks the bar's first button once the bar is painted.
    void clickTheFirstButton(int showings) {
        ASSERT_TRUE(logHas("Popup showing ", showings)) << readFile(logFile());
        std::optional<Geometry> bar;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (bar = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
        constexpr int margin = 28;  // the panel's transparent shadow margin
        input.moveTo(bar->x + margin + 12, bar->y + bar->height / 2);
        input.button(true);
        input.button(false);
    }

    /// The card once it shows `characters`; saved as `name` in the scheme tested.
    void expectTheCard(std::size_t characters, const std::string& name) {
        ASSERT_TRUE(logHas("Result card shown: " + std::to_string(characters) + " characters")) << readFile(logFile());
        std::optional<Geometry> card;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return (card = findWindow(session, "^Velloq Popup$")).has_value(); }, 20s));
        // Until the card has painted its text the picture would show the bar's last frame.
        QImage shot;
        DesktopSession::waitFor([&] {
            shot = screenshot(input.display(), *card);
            return shot.height() > 120;
        }, 10s);
        EXPECT_TRUE(bartest::saveArtifact(shot, name + "-" + GetParam()));
    }
};

TEST_P(DefineAndTranslateDesktopTest, DoubleClickingAWordAndClickingDefineShowsItsDefinition) {
    const auto expected = app::LocalDictionary(app::LocalDictionary::standardFolders()).define("serendipity");
    if (!expected) GTEST_SKIP() << "dict-wn is not installed (scripts/install-deps.sh installs it)";
    writeDefaults("builtin.define");
    ASSERT_NO_FATAL_FAILURE(startVelloq());
    ASSERT_NO_FATAL_FAILURE(typeIntoTheFixture("serendipity"));
    // The word fills the start of the first line.
    ASSERT_TRUE(selectUntilShown([&] {
        input.moveTo(origin->left + 40, origin->top + 18);
        input.doubleClick();
    }));
    ASSERT_NO_FATAL_FAILURE(clickTheFirstButton(1));
    ASSERT_NO_FATAL_FAILURE(expectTheCard(scalarCount(*expected), "define-serendipity"));
}

TEST_P(DefineAndTranslateDesktopTest, SelectingASentenceAndClickingTranslateShowsItInSpanish) {
    // Typed key by key: lower case and a full stop need no Shift.
    const std::string sentence = "the house is on the hill. where is the library";
    const auto translator = app::ApertiumTranslator::system();
    if (!translator->modeFor(app::Language{"en"}, app::Language{"es-ES"})) {
        GTEST_SKIP() << "apertium-eng-spa is not installed (scripts/install-deps.sh installs it)";
    }
    const auto expected = translator->translate(sentence, app::Language{"en"}, app::Language{"es-ES"});
    ASSERT_NE(expected.find("casa"), std::string::npos) << expected;
    writeDefaults("builtin.translate");
    ASSERT_NO_FATAL_FAILURE(startVelloq({"LANG=es_ES.UTF-8", "LC_ALL=es_ES.UTF-8"}));
    ASSERT_NO_FATAL_FAILURE(typeIntoTheFixture(sentence));
    // Select-all is a selection gesture of its own.
    ASSERT_TRUE(selectUntilShown([&] { input.chord({XK_Control_L, XK_a}); }));
    ASSERT_NO_FATAL_FAILURE(clickTheFirstButton(1));
    ASSERT_NO_FATAL_FAILURE(expectTheCard(scalarCount(expected), "translate-to-spanish"));
}

std::string schemeName(const ::testing::TestParamInfo<const char*>& scheme) { return scheme.param; }

INSTANTIATE_TEST_SUITE_P(Schemes, DefineAndTranslateDesktopTest, ::testing::Values("light", "dark"), schemeName);

}  // namespace
