// The popup's screen converter against Qt itself: under Qt's scale factors, a pointer put at a
// native point by XTest converts to the logical point Qt reports for the cursor, and the capture
// side's screen list is the converter's native side. Xvfb shows Qt one screen, so the layouts of
// two monitors are in the converter's own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Support/DesktopSession.hpp"
#include "AppTests/Support/SyntheticInput.hpp"

namespace {

using testsupport::DesktopSession;

using testsupport::numberLines;

/// Sets an environment variable for the programs this process starts, until destroyed.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ScreenSpaceDesktop, NativePointerConvertsToQtsLogicalCursorAndCaptureAgrees) {
    DesktopSession session({.windowManager = false});
    ASSERT_TRUE(session.ready()) << session.error();
    apptest::SyntheticInput input;
    ASSERT_TRUE(input.ok());
    input.moveTo(600, 400);

    struct Case {
        const char* factor;
        double ratio;
    };
    const Case cases[] = {{"1", 1}, {"1.25", 1.25}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        const ScopedVariable factors("QT_SCREEN_SCALE_FACTORS", c.factor);
        std::string output;
        // The limit only ends a probe that hangs: a Qt start with the sanitizers on a loaded
        // machine can take tens of seconds.
        ASSERT_EQ(session.run({VELLOQ_SCREEN_PROBE, "600", "400"}, &output, std::chrono::seconds(90)), 0) << output;
        SCOPED_TRACE(output);

        const auto screens = numberLines(output, "screen");
        ASSERT_EQ(screens.size(), 1u);
        const auto& s = screens[0];
        ASSERT_EQ(s.size(), 13u);
        EXPECT_EQ(s[0], c.ratio);
        // Qt's logical frame, the converter's native frame (Xvfb's 1280 x 1024) and its logical one.
        EXPECT_EQ(std::vector<double>(s.begin() + 1, s.begin() + 5),
                  (std::vector<double>{0, 0, std::round(1280 / c.ratio), std::round(1024 / c.ratio)}));
        EXPECT_EQ(std::vector<double>(s.begin() + 5, s.begin() + 9), (std::vector<double>{0, 0, 1280, 1024}));
        EXPECT_NEAR(s[11], s[3], 0.5);
        EXPECT_NEAR(s[12], s[4], 0.5);

        const auto cursor = numberLines(output, "cursor");
        const auto converted = numberLines(output, "converted");
        ASSERT_EQ(cursor.size(), 1u);
        ASSERT_EQ(converted.size(), 1u);
        EXPECT_EQ(cursor[0], (std::vector<double>{600 / c.ratio, 400 / c.ratio}));
        EXPECT_EQ(converted[0], cursor[0]);

        const auto areas = numberLines(output, "area");
        EXPECT_EQ(areas, numberLines(output, "native"));
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(std::vector<double>(areas[0].begin(), areas[0].begin() + 4), (std::vector<double>{0, 0, 1280, 1024}));
    }
}

}  // namespace
