// The bar without a compositor, on a real server: at each showing, at a new place, the screen
// shows its whole island and, in the island's rounded-off corners, the window below, which also
// keeps the pointer there; and the toolkit knows where the bar is. At Qt's scale factors too,
// where the shape is scaled to the screen. A toast shows only its rounded surface likewise.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/DesktopSession.hpp"

namespace {

using testsupport::DesktopSession;

using testsupport::numberLines;

TEST(ShapedBarDesktop, EachShowingPaintsTheWholeIslandAndLeavesItsCornersToTheWindowBelow) {
    std::filesystem::create_directories(VELLOQ_TEST_ARTIFACT_DIR);
    DesktopSession session({.windowManager = true});
    ASSERT_TRUE(session.ready()) << session.error();
    struct Case {
        const char* name;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        // This one also leaves a picture of its toast among the test artifacts.
        {"unscaled", {"env", "VELLOQ_TEST_ARTIFACT_DIR=" VELLOQ_TEST_ARTIFACT_DIR, VELLOQ_SHAPED_BAR_FIXTURE}},
        {"twice the scale", {"env", "QT_SCREEN_SCALE_FACTORS=2", VELLOQ_SHAPED_BAR_FIXTURE}},
        {"over an application's window", {VELLOQ_SHAPED_BAR_FIXTURE, "--client-backdrop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(session.run(c.command, &output, std::chrono::seconds(60)), 0) << output;
        SCOPED_TRACE(output);

        const auto shown = numberLines(output, "shown");
        ASSERT_EQ(shown.size(), 3u);
        for (const auto& s : shown) {
            ASSERT_EQ(s.size(), 7u);
            EXPECT_EQ(s[3], 0)
                << "island pixels still showing the backdrop (-1: never seen painted) at showing " << s[0];
            EXPECT_EQ(s[4], 0) << "pixels outside the island painted over at showing " << s[0];
            EXPECT_EQ(s[5], 0) << "the cut corner takes the pointer at showing " << s[0];
            EXPECT_EQ(s[6], 1) << "the toolkit places the bar elsewhere than the server at showing " << s[0];
        }
        const auto toast = numberLines(output, "toast");
        ASSERT_EQ(toast.size(), 1u);
        ASSERT_EQ(toast[0].size(), 4u);
        EXPECT_EQ(toast[0][2], 0) << "pixels outside the toast's rounded surface are not the desktop's";
        EXPECT_EQ(toast[0][3], 0) << "toast surface pixels still showing the backdrop (-1: never painted)";
    }
}

}  // namespace
