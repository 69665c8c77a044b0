/*
 * Exercises the export of log files to a zip archive, and the opening of the log folder in a file
 * manager. Each export test fills a log folder, calls LogExporter with a fixed date and reads the
 * archive back through libzip, so names, contents and order are checked as a reader would find
 * them. The folder test swaps in an opener that only records the URL.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>

#include "Core/System/Files.hpp"
#include "QuorinAction/Logging/LogExporter.hpp"
#include "QuorinAction/Platform/URLOpening.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::LogExporter;
using app::LogExporterError;

struct ArchiveEntry {
    std::string name;
    std::string contents;
    bool operator==(const ArchiveEntry&) const = default;
};

// Returns the entries in archive order, so comparing the result also pins the order in which files
// were added. ZIP_CHECKCONS makes libzip refuse an archive whose headers disagree.
std::vector<ArchiveEntry> entries(const fs::path& archivePath) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    // An ASSERT macro needs a function returning void, so the failed check above is followed by an
    // explicit return.
    if (!archive) return {};
    std::vector<ArchiveEntry> result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string contents(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, contents.data(), stat.size);
        zip_fclose(file);
        // The name in stat belongs to the open archive and has to be copied before zip_close.
        result.push_back({stat.name, contents});
    }
    zip_close(archive);
    return result;
}

class LogExporterTest : public testing::Test {
protected:
    // The archive name holds local time, so the zone is fixed before an export. Only the log
    // folder is created here; the temporary one is left to the exporter.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        core::files::createDirectories(logs);
    }
    // The underscore is there because export is a C++ keyword.
    fs::path export_() { return LogExporter::exportLogs(logs, date, temporary); }

    fs::path logs = testsupport::home() / "logs";
    fs::path temporary = testsupport::home() / "private-tmp";
    // 2024-03-05 07:08:09 UTC.
    std::chrono::system_clock::time_point date{std::chrono::seconds(1709622489)};
};

// Three files qualify, and each of the others misses for one reason: a leading dot, a capital
// letter, another name, an extra suffix, or being a folder despite a matching name.
TEST_F(LogExporterTest, ArchivesTheLogFilesAtTheTopLevelInAPrivateFolder) {
    core::files::atomicWrite(logs / "velloq.log", "current\n");
    core::files::atomicWrite(logs / "velloq.1.log", "older\n");
    core::files::atomicWrite(logs / "velloq.velloq.log", "migrated\n");
    core::files::atomicWrite(logs / ".velloq.hidden.log", "hidden");
    core::files::atomicWrite(logs / "Velloq.log", "capital");
    core::files::atomicWrite(logs / "other.log", "other");
    core::files::atomicWrite(logs / "velloq.log.txt", "suffix");
    fs::create_directory(logs / "velloq.dir.log");
    const auto archive = export_();
    EXPECT_EQ(archive.filename(), "Velloq-Logs-2024-03-05-070809.zip");
    // The archive lies one level down, in a folder made for this export, which only the owner may
    // enter (0700); the file itself is 0600.
    EXPECT_EQ(archive.parent_path().parent_path(), temporary);
    EXPECT_EQ(fs::status(archive.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Entries are sorted by name, not by age: "1" sorts before "l", and "l" before "v".
    EXPECT_EQ(entries(archive), (std::vector<ArchiveEntry>{{"velloq.1.log", "older\n"},
                                                           {"velloq.log", "current\n"},
                                                           {"velloq.velloq.log", "migrated\n"}}));
    // A second export in the same second gets a folder of its own.
    const auto second = export_();
    EXPECT_NE(second, archive);
    EXPECT_EQ(second.filename(), archive.filename());
}

// A symbolic link among the logs could point at any file of the user; it is never archived.
TEST_F(LogExporterTest, ASymbolicLinkToAFileOutsideIsNotArchived) {
    const auto secret = testsupport::home() / "secret.txt";
    core::files::atomicWrite(secret, "private key");
    core::files::atomicWrite(logs / "velloq.log", "current\n");
    // The link's name would qualify as a log file, so only its being a link can keep it out.
    fs::create_symlink(secret, logs / "velloq.2.log");
    const auto archive = export_();
    EXPECT_EQ(entries(archive), (std::vector<ArchiveEntry>{{"velloq.log", "current\n"}}));
}

TEST_F(LogExporterTest, NoLogFilesIsAClearError) {
    // A missing folder and a folder without usable files must give the same error. An exception of
    // another type is not caught here and fails the test through GoogleTest.
    const auto expectNoLogs = [&](const fs::path& folder) {
        try {
            LogExporter::exportLogs(folder, date, temporary);
            ADD_FAILURE() << "no error";
        } catch (const LogExporterError& error) {
            EXPECT_EQ(error.kind(), LogExporterError::Kind::noLogFilesFound);
            EXPECT_STREQ(error.what(), "No log files found to export.");
        }
    };
    expectNoLogs(testsupport::home() / "missing");
    core::files::atomicWrite(logs / "notes.txt", "x");
    // The link target lies inside the log folder this time: a link does not count as a log file
    // wherever it points.
    fs::create_symlink(logs / "notes.txt", logs / "velloq.log");
    expectNoLogs(logs);
    EXPECT_EQ(std::string(LogExporterError::exportFailed("Zip archive was not created.").what()),
              "Failed to export logs: Zip archive was not created.");
}

TEST_F(LogExporterTest, ShowingTheLogsCreatesTheFolderFirst) {
    struct RecordingOpener final : app::URLOpening {
        void open(const core::URL& url) override { opened.push_back(url.string()); }
        std::vector<std::string> opened;
    } opener;
    // The folder name has a space, so the expected URL is built with the same fileURL call and not
    // written out by hand.
    const auto folder = testsupport::home() / "state/Quorin Action";
    LogExporter::showLogsInFileManager(folder, opener);
    EXPECT_TRUE(fs::is_directory(folder));
    // Comparing the whole list also proves that the opener was called exactly once.
    EXPECT_EQ(opener.opened, (std::vector<std::string>{core::URL::fileURL(folder).string()}));
}

}  // namespace
