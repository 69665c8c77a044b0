/*
 * Checks a size-limited log file and the one-time copying of older logs into a new folder, using
 * real files under the test home. The first fixture builds sinks on one folder, writes lines of an
 * exact byte length and flushes before reading names, sizes and permissions back. Because the
 * length of a line is known, a write can be placed exactly at the size limit or just past it. The
 * second fixture runs the copy between two folders, with its finished flag and attempt count kept
 * in an in-memory settings store.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "QuorinAction/Logging/DebugLogStore.hpp"
#include "QuorinAction/Logging/RotatingFileLogSink.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::RotatingFileLogSink;
using core::LogLevel;

// An unreadable file yields a 9-character marker, so a comparison fails with a visible reason
// instead of throwing.
std::string read(const fs::path& path) { return core::files::readFile(path).value_or("<missing>"); }

// Directory iteration has no defined order, so the names are sorted by byte: "velloq.1.log" comes
// before "velloq.log" because '1' sorts before 'l'. The folder must exist, or the iterator throws.
std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder)) result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

class RotatingFileLogSinkTest : public testing::Test {
protected:
    // The expected timestamps are in UTC. tzset() has to follow setenv(), since it is what makes
    // the C library take up the new zone.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        folder = testsupport::home() / "logs";
    }

    std::unique_ptr<RotatingFileLogSink> sink(std::uint64_t maxSize, std::int64_t backups,
                                              std::string fileName = "velloq.log") {
        return std::make_unique<RotatingFileLogSink>(folder, std::move(fileName), maxSize, backups, LogLevel::info);
    }

    // A record whose file line is exactly `size` bytes: the fixed part
    // "1970-01-01 00:00:00.000 info k " is 31 bytes, plus the message and the line feed.
    static void recordLine(RotatingFileLogSink& s, std::size_t size, char fill = 'x') {
        // The size must be at least 32, because the subtraction is unsigned and would wrap below
        // that. For 40 the line is 31 + 8 + 1 bytes.
        s.record(std::chrono::system_clock::time_point{}, "k", LogLevel::info, std::string(size - 32, fill));
    }

    fs::path folder;
};

TEST_F(RotatingFileLogSinkTest, WritesTheLineFormatFromTheInfoLevelUp) {
    auto s = sink(1 << 20, 3);
    const auto date = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709622489045));
    s->record(date, "selection", LogLevel::debug, "hidden");
    s->record(date, "selection", LogLevel::info, "shown");
    // The line feed inside the message is written as it stands, so one record can span two lines
    // of the file.
    s->record(date, "settings", LogLevel::fault, "two\nlines");
    s->flush();
    EXPECT_EQ(read(folder / "velloq.log"),
              "2024-03-05 07:08:09.045 info selection shown\n2024-03-05 07:08:09.045 fault settings two\nlines\n");
    // The mask drops the set-id and sticky bits, which leaves 0700 to compare for the folder and
    // 0600 for the file.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "velloq.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RotatingFileLogSinkTest, RotatesWhenALineWouldPassTheLimit) {
    auto s = sink(40, 3);
    recordLine(*s, 40, 'a');  // exactly the limit: no rotation
    s->flush();
    EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"velloq.log"}));
    recordLine(*s, 33, 'b');  // would pass it: rotate first
    s->flush();
    EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"velloq.1.log", "velloq.log"}));
    EXPECT_EQ(read(folder / "velloq.1.log").size(), 40u);
    EXPECT_EQ(read(folder / "velloq.log").size(), 33u);
    recordLine(*s, 60, 'c');  // longer than the limit: alone in a fresh file
    recordLine(*s, 33, 'd');
    recordLine(*s, 33, 'e');
    s->flush();
    // Every rotation moves the backups up by one and drops what would become number 4. After 'd'
    // the files hold d, c, b, a from newest to oldest; writing 'e' pushes 'a' out.
    EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"velloq.1.log", "velloq.2.log", "velloq.3.log", "velloq.log"}));
    // The fixed part of the line contains none of the letters a to e, so the first fill letter is
    // found right after it, at index 31.
    EXPECT_EQ(read(folder / "velloq.3.log").find('b'), 31u);  // the 'a' line has gone
    EXPECT_EQ(read(folder / "velloq.2.log").find('c'), 31u);
    EXPECT_EQ(read(folder / "velloq.1.log").find('d'), 31u);
    EXPECT_EQ(read(folder / "velloq.log").find('e'), 31u);
    for (const auto& name : fileNames(folder)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(RotatingFileLogSinkTest, BackupNamesWithoutExtensionAndWithoutBackups) {
    {
        auto s = sink(40, 2, "app");
        // The backup number normally goes before the extension; a name without one gets it at the
        // end.
        EXPECT_EQ(s->backupFile(2), folder / "app.2");
        for (int i = 0; i < 3; ++i) recordLine(*s, 40);
        s->flush();
        EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"app", "app.1", "app.2"}));
    }
    // The first sink went out of scope above, so it no longer has the folder in use when it is
    // removed.
    fs::remove_all(folder);
    // No backups: nothing moves, and the one file keeps growing past the limit.
    auto s = sink(40, 0);
    for (int i = 0; i < 3; ++i) recordLine(*s, 40);
    s->flush();
    EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"velloq.log"}));
    EXPECT_EQ(read(folder / "velloq.log").size(), 120u);
}

TEST_F(RotatingFileLogSinkTest, ARestartContinuesTheFileAndCountsItsSize) {
    {
        auto s = sink(80, 1);
        // There is no flush here: destroying the sink has to bring the pending line to the file.
        recordLine(*s, 40, 'a');
    }
    auto s = sink(80, 1);
    recordLine(*s, 40, 'b');  // 80 bytes: still no rotation
    s->flush();
    EXPECT_EQ(fileNames(folder), (std::vector<std::string>{"velloq.log"}));
    recordLine(*s, 40, 'c');
    s->flush();
    // The third line would make 120 bytes, so the full 80 move to the backup. A sink that counted
    // from zero after the restart would see 40 + 40 = 80 and not rotate.
    EXPECT_EQ(read(folder / "velloq.1.log").size(), 80u);
}

TEST_F(RotatingFileLogSinkTest, ASymbolicLinkAtTheLogsNameIsNotWrittenThrough) {
    fs::create_directories(folder);
    const auto outside = testsupport::home() / "elsewhere.txt";
    core::files::atomicWrite(outside, "keep");
    // The link takes the sink's own file name before the sink exists, so opening that name in the
    // usual way would append to the outside file.
    fs::create_symlink(outside, folder / "velloq.log");
    auto s = sink(1 << 20, 3);
    recordLine(*s, 40);
    s->flush();
    EXPECT_EQ(read(outside), "keep");
}

class LogMigrationTest : public testing::Test {
protected:
    void SetUp() override {
        source = testsupport::home() / "old";
        target = testsupport::home() / "new";
        fs::create_directories(source);
        settings.set(core::SettingKeys::lastRunVersion(), "0.9");
    }
    std::int64_t migrate() { return RotatingFileLogSink::migrateLegacyLogDirectory(source, target, settings); }
    bool finished() { return settings.get(core::SettingKeys::logDirectoryMigrated()); }

    fs::path source;
    fs::path target;
    // The fixture is built anew for every test, so the flag and the attempt count last across
    // migrate() calls within one test but not between tests.
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
};

TEST_F(LogMigrationTest, NothingIsCopiedBeforeAnEarlierLaunch) {
    settings.set(core::SettingKeys::lastRunVersion(), "");
    core::files::atomicWrite(source / "velloq.log", "old");
    // Having nothing to copy still counts as done: the flag is set and the target folder is not
    // even created.
    EXPECT_EQ(migrate(), 0);
    EXPECT_TRUE(finished());
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(LogMigrationTest, CopiesUnderFreeNamesAndSkipsWhatIsAlreadyThere) {
    core::files::atomicWrite(source / "velloq.log", "old current");
    core::files::atomicWrite(source / "velloq.1.log", "same");
    core::files::atomicWrite(source / "other.log", "not ours");
    core::files::atomicWrite(source / "velloq.txt", "not a log");
    core::files::createDirectories(target);
    core::files::atomicWrite(target / "velloq.log", "new current");
    // This is the name the old velloq.log would get. It is held by different content, so the copy
    // has to move on to velloq.velloq2.log.
    core::files::atomicWrite(target / "velloq.velloq.log", "taken");
    // The same name with the same content means the file was copied before, so it is skipped and
    // not counted; that leaves 1 as the result below.
    core::files::atomicWrite(target / "velloq.1.velloq.log", "same");
    EXPECT_EQ(migrate(), 1);
    EXPECT_TRUE(finished());
    EXPECT_EQ(read(target / "velloq.velloq2.log"), "old current");
    EXPECT_EQ(fileNames(target), (std::vector<std::string>{"velloq.1.velloq.log", "velloq.log", "velloq.velloq.log",
                                                       "velloq.velloq2.log"}));
    EXPECT_EQ(read(source / "velloq.log"), "old current");  // the source is never changed
    EXPECT_EQ(fs::status(target / "velloq.velloq2.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(migrate(), 0);  // finished: never runs again
}

TEST_F(LogMigrationTest, GivesUpAfterThreeFailedLaunches) {
    auto& store = app::DebugLogStore::shared();
    fs::create_symlink(testsupport::home() / "elsewhere.log", source / "velloq.log");  // not followed
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        EXPECT_EQ(migrate(), 0);
        // A launch that fails leaves the flag unset so that the next one tries again; the third
        // sets it although nothing was copied.
        EXPECT_EQ(finished(), launch == 3);
        EXPECT_EQ(settings.get(core::SettingKeys::logDirectoryMigrationAttempts()), launch);
    }
    const auto errors = store.entries({"settings", LogLevel::error, 1});
    // An assertion that ends the test is needed here, since front() on an empty list is undefined.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().message, "Gave up copying old logs from " + source.string() + " after 3 attempts");
}

}  // namespace
