/*
 * Tests the path from free text to a calendar event. The date detector is checked first against a
 * fixed moment and zone, with results compared as UTC stamps. The fixture then builds calendar
 * actions on the same clock, with in-memory settings and a folder of their own, and checks the
 * event file, the choice of destination, the fallback when the file cannot be written, and the
 * conditions for offering the action.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Core/Actions/Builtin/CalendarAction.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/DateDetector.hpp"
#include "Core/System/Files.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "CoreTests/Actions/Builtin/ScopedLocale.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "Support/ManualClock.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

// Monday 5 May 2025, 10:00 in Berlin (UTC+2 in summer).
const TimePoint kNow = std::chrono::system_clock::from_time_t(1746432000);
// Passed explicitly so that expectations do not depend on the zone of the machine running the
// tests.
constexpr const char* kZone = "Europe/Berlin";

// Reduces a match to its UTC stamp, so that a row can state one string; nullopt means that no date
// was found.
std::optional<std::string> detected(const std::string& text) {
    const auto match = DateDetector(kZone).firstMatch(text, kNow);
    if (!match) return std::nullopt;
    return CalendarAction::utcStamp(match->date);
}

TEST(DateDetectorTest, FindsTheFirstDateInTheGivenZone) {
    const testsupport::ScopedLocale locale("en_US");
    // Pins the starting point, since the rows below are relative to it: 10:00 in Berlin is 08:00
    // UTC.
    ASSERT_EQ(CalendarAction::utcStamp(kNow), "20250505T080000Z");
    // Expected stamps are in UTC, two hours behind Berlin in summer and one in winter. A date
    // without a time means noon, so "2025-12-24" becomes 11:00 UTC and "next Monday" 10:00 UTC.
    // Midnight on 7 May falls on the previous UTC day, at 22:00 on 6 May. Impossible values such
    // as 31 April or 25:00 give no date instead of rolling over.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"lunch tomorrow at 1pm", "20250506T110000Z"},
        {"meet at 14:30", "20250505T123000Z"},
        {"3pm on Friday", "20250509T130000Z"},
        {"Friday 3:30 p.m.", "20250509T133000Z"},
        {"next Monday", "20250512T100000Z"},
        {"Monday", "20250505T100000Z"},
        {"see you next week", "20250512T100000Z"},
        {"5 May 2025 at 9:15 am", "20250505T071500Z"},
        {"May 6th, 2025 8pm", "20250506T180000Z"},
        {"the 7th of May at noon", "20250507T100000Z"},
        {"2025-12-24", "20251224T110000Z"},
        {"party on 24.12.2025, 19:00", "20251224T180000Z"},
        {"12/24/2025", "20251224T110000Z"},
        {"call in 2 hours", "20250505T100000Z"},
        {"due in 3 days", "20250508T100000Z"},
        {"dinner tonight", "20250505T180000Z"},
        {"the day after tomorrow at midnight", "20250506T220000Z"},
        {"March 3", "20260303T110000Z"},  // already past this year
        {"Dec 1 and then May 9", "20251201T110000Z"},
        {"TOMORROW AT 9AM", "20250506T070000Z"},
        {"café: tomorrow at 1pm", "20250506T110000Z"},
        {"see you \u201cNext Week\u201d", "20250512T100000Z"},
        {"MIDDAY", "20250505T100000Z"},
        {"Noon it is", "20250505T100000Z"},
        {"no date here", std::nullopt},
        {"kein Datum f\u00fcr uns", std::nullopt},
        {"31 April 2025", std::nullopt},
        {"version 1.2.3", std::nullopt},
        {"at 25:00", std::nullopt},
        {"5 amazing things", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(detected(text), expected) << text;

    // The locale settles the order of day and month: under the British one 3/4/2025 is 3 April.
    const testsupport::ScopedLocale british("en_GB");
    EXPECT_EQ(detected("3/4/2025"), "20250403T100000Z");
}

class CalendarActionTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = fs::path(testing::TempDir()) / "calendar-action";
        // Removes files left by an earlier run, which would upset the file count below. The folder
        // is not created again here, so the action has to manage without it.
        fs::remove_all(folder);
    }

    CalendarAction action(fs::path temporaryFolder) {
        // The manual clock stands at kNow, so "tomorrow" means 6 May 2025 whenever the tests run.
        return CalendarAction(settings, {std::move(temporaryFolder), std::make_shared<testsupport::ManualClock>(kNow), kZone});
    }
    CalendarAction action() { return action(folder); }

    static ActionContext contextWith(std::string text) { return testsupport::contextWithText(std::move(text)); }

    // Reports a wrong result type as a non-fatal failure and returns an empty string, since a
    // fatal assertion needs a function returning void.
    std::string openedURL(const ActionResult& result) {
        if (const auto* open = result.as<result::OpenURL>()) return open->url.string();
        ADD_FAILURE() << "not an openURL result";
        return {};
    }

    DefaultSettingsStore settings{std::make_shared<InMemorySettingsBackend>()};
    fs::path folder;
};

TEST_F(CalendarActionTest, WritesOnePrivateEventFile) {
    // The text hides a calendar keyword behind a line break and also contains U+2028. Both breaks
    // have to become blanks: left in place, the second line would end the event early instead of
    // staying part of the summary.
    const auto result = action().perform(contextWith("  Lunch with Ann\r\nEND:VEVENT\u2028tomorrow at 1pm\n"));
    ASSERT_TRUE(result.is<result::OpenURL>());
    const auto file = result.as<result::OpenURL>()->url.filePath();
    EXPECT_EQ(file.parent_path(), folder);
    const auto name = file.filename().string();
    // The prefix has 12 characters and the extension 4, so a length of 24 leaves 8 characters that
    // vary from file to file.
    EXPECT_TRUE(name.starts_with("VelloqEvent-") && name.ends_with(".ics") && name.size() == 24) << name;
    // The text gives no end, so the event lasts one hour: 11:00 to 12:00 UTC.
    EXPECT_EQ(files::readFile(file),
              "BEGIN:VCALENDAR\n"
              "VERSION:2.0\n"
              "PRODID:-//Velloq//NONSGML Event//EN\n"
              "BEGIN:VEVENT\n"
              "SUMMARY:Lunch with Ann END:VEVENT tomorrow at 1pm\n"
              "DTSTART:20250506T110000Z\n"
              "DTEND:20250506T120000Z\n"
              "END:VEVENT\n"
              "END:VCALENDAR");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. Only the owner may read or
    // write the file, as it holds selected text.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The clock has not moved between the two calls, so the time alone cannot keep the names
    // apart.
    const auto second = openedURL(action().perform(contextWith("tomorrow at 1pm")));
    EXPECT_NE(second, URL::fileURL(file).string());
    // Exactly two entries show that the second event did not replace the first and that no
    // intermediate file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// Shows the precedence of two settings. An option that was never stored takes its default "native"
// and ignores the global provider; a stored empty option defers to the global one; if both are
// empty the event file is used. Names compare without regard to case, and an unknown one such as
// "outlook" also ends in the event file.
TEST_F(CalendarActionTest, DestinationsFollowTheOptionThenTheGlobalSetting) {
    const std::string google =
        "https://calendar.google.com/calendar/render?action=TEMPLATE&text=lunch%20tomorrow%20at%201pm"
        "&dates=20250506T110000Z/20250506T120000Z";
    struct Case {
        std::optional<std::string> option;  // nothing: never stored
        std::string global;
        std::string expected;  // "file" for the event file
    };
    const Case cases[] = {
        {std::nullopt, "google", "file"},
        {"Google", "native", google},
        {"outlook", "google", "file"},
        {"", "google", google},
        {"", "", "file"},
        {"busycal", "native", "busycalevent://new/lunch%20tomorrow%20at%201pm"},
        {"FANTASTICAL", "native", "x-fantastical3://parse?sentence=lunch%20tomorrow%20at%201pm"},
        {"apple", "google", "file"},
    };
    const auto optionKey = SettingKeys::actionOption("builtin.calendar", "provider", "native");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option.value_or("<unset>") + " / " + c.global);
        // A new store for each row, because an option written by one row would otherwise still be
        // set in a row that needs it absent.
        DefaultSettingsStore fresh{std::make_shared<InMemorySettingsBackend>()};
        if (c.option) fresh.set(optionKey, *c.option);
        fresh.set(SettingKeys::calendarProvider(), c.global);
        const CalendarAction calendar(fresh, {folder, std::make_shared<testsupport::ManualClock>(kNow), kZone});
        const auto url = openedURL(calendar.perform(contextWith("lunch tomorrow at 1pm")));
        // The file name differs on every run, so just the scheme is compared for the event file.
        if (c.expected == "file") {
            EXPECT_TRUE(url.starts_with("file://")) << url;
        } else {
            EXPECT_EQ(url, c.expected);
        }
    }
}

TEST_F(CalendarActionTest, UnwritableFolderFallsBackToTheWebCalendar) {
    // The sink has to be in place before the action runs, or the error would go unrecorded.
    const auto sink = testsupport::RecordingLogSink::install();
    // /dev/null is not a directory, so no folder can be created beneath it, whatever rights the
    // test runs with.
    const auto url = openedURL(action("/dev/null/nowhere").perform(contextWith("lunch tomorrow at 1pm")));
    EXPECT_TRUE(url.starts_with("https://calendar.google.com/calendar/render?action=TEMPLATE&text=lunch")) << url;
    std::size_t errors = 0;
    for (const auto& entry : sink->entries()) {
        // Compares the start of the message alone, as the remainder describes the particular
        // failure. Counting the hits ensures that one failed write is logged once.
        if (entry.category == "result-handler" && entry.level == LogLevel::error &&
            entry.message.starts_with("Failed to write .ics calendar event: ")) {
            ++errors;
        }
    }
    EXPECT_EQ(errors, 1u);
}

TEST_F(CalendarActionTest, EnablementAndMissingDates) {
    const auto calendar = action();
    EXPECT_FALSE(calendar.isEnabled(contextWith("nothing to see")));
    // Performing without a date does not rely on the enablement check having run before: it
    // returns a failure with its own domain and code.
    const auto failure = calendar.perform(contextWith("nothing to see"));
    ASSERT_TRUE(failure.is<result::Failure>());
    EXPECT_EQ(failure.as<result::Failure>()->error.domain(), "Velloq.ActionError");
    EXPECT_EQ(failure.as<result::Failure>()->error.code(), 1);

    // This prefix has nine characters including the blank, so 290 more give 299, which is
    // accepted, and 291 give 300, which is refused even though a date is present.
    const std::string date = "tomorrow ";
    EXPECT_TRUE(calendar.isEnabled(contextWith(date + std::string(290, 'a'))));   // 299 characters
    EXPECT_FALSE(calendar.isEnabled(contextWith(date + std::string(291, 'a'))));  // 300
    EXPECT_FALSE(calendar.isEnabled(contextWith(" \n ")));

    const auto options = calendar.actionOptions();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].identifier, "provider");
    EXPECT_EQ(options[0].defaultValue, "native");
    EXPECT_EQ(options[0].options, (std::vector<std::string>{"native", "busycal", "fantastical", "apple", "google"}));
}

}  // namespace
}  // namespace core
