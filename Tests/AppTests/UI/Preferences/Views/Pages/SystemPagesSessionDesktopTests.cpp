// The General, Appearance and About pages in the running application, as a new user tries them on
// a private X server with openbox and the accessibility bus: picking Dark turns the window and the
// next bar dark; the bar's theme, colour and size chosen on the Appearance page show on the next
// bar; the logs are exported through the save dialog into the folder it proposes. Controls are
// found by their accessible names; the pictures are left for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
// Last: it brings Xlib, whose macros would rename what comes after.
#include "AppTests/UI/Preferences/SettingsDesktopSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace settingsdesktop;

std::optional<std::int64_t> storedNumber(const std::string& key) {
    const auto object = stored(key);
    const auto* number = object ? object->getIf<std::int64_t>() : nullptr;
    return number ? std::optional(*number) : std::nullopt;
}

class SystemPagesSessionDesktopTest : public SettingsDesktopTest {
protected:
    /// The bar of a new selection in the fixture, as it shows on screen.
    QImage barPicture(popuptest::Geometry& bar) {
        const auto shown = selectInFixture();
        if (!shown) return {};
        bar = *shown;
        // Painted once the bar's middle is no longer the fixture's white page.
        QImage picture;
        DesktopSession::waitFor([&] {
            picture = popuptest::screenshot(input.display(), bar);
            return meanBrightness(picture) >= 0 && meanBrightness(picture) < 250;
        }, 10s);
        return picture;
    }
};

TEST_F(SystemPagesSessionDesktopTest, PickingDarkTurnsTheWindowAndTheNextBarDark) {
    ASSERT_NO_FATAL_FAILURE(startOn("general", "light"));
    popuptest::Geometry bar;
    const QImage lightBar = barPicture(bar);
    ASSERT_FALSE(lightBar.isNull());
    EXPECT_TRUE(bartest::saveArtifact(lightBar, "session-bar-light"));

    openSettings("^General$");
    QImage window;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return meanBrightness(window = pictureOf("^General$")) > 150; }, 20s))
        << "the window starts light: " << meanBrightness(window);
    EXPECT_TRUE(bartest::saveArtifact(window, "settings-general-session-light"));

    // The picker's menu from the keyboard: Light, Dark, Auto.
    ASSERT_NO_FATAL_FAILURE(click("Appearance", ATSPI_ROLE_PUSH_BUTTON));
    input.chord({XK_Down});
    input.chord({XK_Down});
    input.chord({XK_Return});
    ASSERT_TRUE(DesktopSession::waitFor([] { return storedText("quorin.appearance") == "dark"; }, 20s));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return meanBrightness(window = pictureOf("^General$")) < 100; }, 20s))
        << "the window turns dark at once: " << meanBrightness(window);
    EXPECT_TRUE(bartest::saveArtifact(window, "settings-general-session-dark"));

    const QImage darkBar = barPicture(bar);
    ASSERT_FALSE(darkBar.isNull());
    EXPECT_TRUE(bartest::saveArtifact(darkBar, "session-bar-dark"));
    EXPECT_LT(meanBrightness(darkBar) + 60, meanBrightness(lightBar)) << "the next bar is dark";
}

TEST_F(SystemPagesSessionDesktopTest, TheBarsThemeColourAndSizeChosenOnTheAppearancePageShowOnTheNextBar) {
    ASSERT_NO_FATAL_FAILURE(startOn("appearance", "light"));
    popuptest::Geometry before;
    const QImage classic = barPicture(before);
    ASSERT_FALSE(classic.isNull());

    openSettings("^Customize$");
    ASSERT_NO_FATAL_FAILURE(click("Glass"));
    ASSERT_TRUE(DesktopSession::waitFor([] { return storedText("popupTheme") == "glass"; }, 20s));
    ASSERT_NO_FATAL_FAILURE(click("Dark"));
    ASSERT_TRUE(DesktopSession::waitFor([] { return storedText("popupThemeColor") == "dark"; }, 20s));
    // The scale's slider from the keyboard, as far as it goes.
    ASSERT_NO_FATAL_FAILURE(clickToFocus("Popup Scale"));
    input.chord({XK_End});
    ASSERT_TRUE(DesktopSession::waitFor([] { return storedNumber("popupScale") == 5; }, 20s));
    EXPECT_TRUE(bartest::saveArtifact(pictureOf("^Customize$"), "settings-appearance-session-light"));

    popuptest::Geometry after;
    const QImage glass = barPicture(after);
    ASSERT_FALSE(glass.isNull());
    EXPECT_TRUE(bartest::saveArtifact(glass, "session-bar-glass-dark-122"));
    EXPECT_GT(after.height, before.height) << "122% is taller than 100%";
    EXPECT_LT(meanBrightness(glass) + 60, meanBrightness(classic)) << "the dark colour mode shows";
}

TEST_F(SystemPagesSessionDesktopTest, ExportingTheLogsWritesAnArchiveWhereTheSaveDialogProposed) {
    const fs::path downloads = testsupport::home() / "Downloads";
    fs::remove_all(downloads);
    fs::create_directories(downloads);
    ASSERT_NO_FATAL_FAILURE(startOn("about", "light"));
    openSettings("^About$");
    EXPECT_TRUE(bartest::saveArtifact(pictureOf("^About$"), "settings-about-session-light"));

    ASSERT_NO_FATAL_FAILURE(click("Export\u2026"));
    // The save dialog has the keyboard, its name field holding the proposed archive.
    ASSERT_TRUE(DesktopSession::waitFor([&] { return popuptest::findWindow(session, "^Export Logs$").has_value(); }, 30s))
        << popuptest::readFile(popuptest::logFile());
    const auto dialog = popuptest::findWindow(session, "^Export Logs$");
    ASSERT_TRUE(DesktopSession::waitFor([&] { return popuptest::activeWindow(input.display()) == dialog->id; }, 20s));
    EXPECT_TRUE(bartest::saveArtifact(popuptest::screenshot(input.display(), *dialog), "settings-about-session-save-dialog"));
    input.chord({XK_Return});

    std::optional<fs::path> archive;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        for (const auto& entry : fs::directory_iterator(downloads)) {
            if (entry.path().extension() == ".zip" && entry.file_size() > 0) archive = entry.path();
        }
        return archive.has_value() && !popuptest::findWindow(session, "^Export Logs$");
    }, 30s)) << popuptest::readFile(popuptest::logFile());
    std::ifstream file(*archive, std::ios::binary);
    char magic[2] = {};
    file.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK") << "a zip archive";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(downloads)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary archive is left beside it";
}

}  // namespace
