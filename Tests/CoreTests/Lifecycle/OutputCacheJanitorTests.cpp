/*
 * Exercises OutputCacheJanitor, which records copied file paths and purges old entries from an
 * output folder, against real files under the test home. PurgeTest gives each test a folder of its
 * own and one fixed time; file() creates entries of a chosen age relative to that time, and
 * purge() hands the same time to the janitor. The tests then look at which entries go, how in-use
 * paths protect files, and what is returned for a missing folder or a failed removal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Core/Lifecycle/OutputCacheJanitor.hpp"
#include "Core/System/Files.hpp"
#include "Support/TestEnvironment.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;
using JanitorClock = std::chrono::system_clock;
// Seven days in seconds: 7 * 86400 = 604800.
constexpr double kRetention = 604800;

TEST(OutputCacheJanitorTest, MarkCopiedKeepsFilePathsOnce) {
    // A URL that is not a file URL leaves the record empty. The calls are static, so this also
    // expects that nothing was marked earlier.
    OutputCacheJanitor::markCopied(*URL::parse("https://example.com/a.png"));
    EXPECT_TRUE(OutputCacheJanitor::copiedFilePaths().empty());

    // The record is a set of plain paths: the space stays a space, the second mark adds nothing,
    // and the "." segment of the last path is kept as given.
    const auto url = URL::fileURL("/outputs/My File.png");
    OutputCacheJanitor::markCopied(url);
    OutputCacheJanitor::markCopied(url);
    OutputCacheJanitor::markCopied(fs::path("/outputs/./b.png"));
    EXPECT_EQ(OutputCacheJanitor::copiedFilePaths(),
              (std::set<std::string>{"/outputs/My File.png", "/outputs/./b.png"}));
}

class PurgeTest : public testing::Test {
  protected:
    void SetUp() override {
        // The test name keeps the folders of different tests apart, so no purge meets files of
        // another test.
        root_ = testsupport::home() / testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = root_ / "outputs";
        fs::create_directories(folder_);
        // Read once, so that ages and purge share the same instant. With a second clock read, a
        // file aged exactly kRetention would already be past the limit.
        now_ = JanitorClock::now();
    }

    // The age is set after the write, because writing refreshes the modification time. A negative
    // age puts the file in the future.
    fs::path file(const std::string& name, double ageSeconds) {
        const auto path = folder_ / name;
        files::atomicWrite(path, "data");
        setAge(path, ageSeconds, 0);
        return path;
    }

    // Sets access and modification time alike. With AT_SYMLINK_NOFOLLOW in flags a link itself is
    // dated; with 0 the call follows it to its target.
    void setAge(const fs::path& path, double ageSeconds, int flags) {
        const auto when =
            now_ - std::chrono::duration_cast<JanitorClock::duration>(std::chrono::duration<double>(ageSeconds));
        // utimensat takes whole seconds and a nanosecond remainder: 1500000000 ns becomes 1 s and
        // 500000000 ns.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
        const timespec time{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        const timespec times[2] = {time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, flags), 0) << path;
    }

    std::vector<fs::path> purge(const std::set<std::string>& inUse = {}) {
        auto removed = OutputCacheJanitor::purge(folder_, kRetention, now_, inUse);
        // Directory iteration has no guaranteed order, and the expectations compare whole vectors.
        std::sort(removed.begin(), removed.end());
        return removed;
    }

    fs::path root_;
    fs::path folder_;
    JanitorClock::time_point now_;
};

TEST_F(PurgeTest, RemovesOnlyRegularFilesOlderThanTheRetention) {
    // The limit itself is kept: an age of 604800 survives, 604801 is removed.
    const auto exact = file("exact.txt", kRetention);
    const auto older = file("older.txt", kRetention + 1);
    const auto hidden = file(".hidden", kRetention * 3);
    const auto fresh = file("fresh.txt", 10);
    const auto future = file("future.txt", -3600);

    const auto subfolder = folder_ / "sub";
    fs::create_directories(subfolder);
    const auto inner = subfolder / "inner.txt";
    files::atomicWrite(inner, "x");
    setAge(inner, kRetention * 2, 0);
    // Dated only after inner.txt exists, because creating an entry refreshes the folder's own
    // modification time. The folder is thus old enough to go, and stays because it is no regular
    // file.
    setAge(subfolder, kRetention * 2, 0);

    const auto target = root_ / "target.txt";
    files::atomicWrite(target, "x");
    setAge(target, kRetention * 2, 0);
    const auto link = folder_ / "link.txt";
    fs::create_symlink(target, link);
    // Dates the link rather than its target. Both are old, so the link's age cannot be what saves
    // it.
    setAge(link, kRetention * 2, AT_SYMLINK_NOFOLLOW);

    EXPECT_EQ(purge(), (std::vector<fs::path>{hidden, older}));
    for (const auto& survivor : {exact, fresh, future, inner, target}) {
        SCOPED_TRACE(survivor.string());
        EXPECT_TRUE(fs::exists(survivor));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(subfolder));
    EXPECT_FALSE(fs::exists(older));
}

TEST_F(PurgeTest, InUsePathsSurviveAlsoThroughALinkedFolder) {
    const auto direct = file("direct.png", kRetention * 2);
    const auto linked = file("linked.png", kRetention * 2);
    const auto dotted = file("dotted.png", kRetention * 2);
    const auto stale = file("stale.png", kRetention * 2);
    const auto alias = root_ / "alias";
    fs::create_directory_symlink(folder_, alias);

    // Three spellings protect a file: the plain path, the path through the linked folder, and one
    // with a ".." after a folder this test never creates. The last entry matches nothing and must
    // do no harm.
    const std::set<std::string> inUse{direct.string(), (alias / "linked.png").string(),
                                      (folder_ / "sub" / ".." / "dotted.png").string(), "/nowhere/x.png"};
    EXPECT_EQ(purge(inUse), std::vector<fs::path>{stale});

    // The folder itself given through the link protects the same way.
    file("again.png", kRetention * 2);
    // stale.png went in the first purge, so again.png is the only unprotected old file. The result
    // is spelled with the folder as passed in, through alias.
    const auto removed = OutputCacheJanitor::purge(alias, kRetention, now_, inUse);
    EXPECT_EQ(removed, std::vector<fs::path>{alias / "again.png"});
    EXPECT_TRUE(fs::exists(direct) && fs::exists(linked) && fs::exists(dotted));
}

TEST_F(PurgeTest, MissingFolderAndFailedRemovals) {
    EXPECT_TRUE(OutputCacheJanitor::purge(folder_ / "missing", kRetention, now_, {}).empty());

    // A file manager that cannot remove one file: the result lists only what went.
    class Stubborn final : public OutputCacheJanitor::FileManager {
      public:
        bool removeItem(const fs::path& entry) override {
            if (entry.filename() == "stuck.txt") return false;
            return FileManager::removeItem(entry);
        }
    } stubborn;
    const auto stuck = file("stuck.txt", kRetention * 2);
    const auto gone = file("gone.txt", kRetention * 2);
    EXPECT_EQ(OutputCacheJanitor::purge(folder_, kRetention, now_, {}, stubborn),
              std::vector<fs::path>{gone});
    EXPECT_TRUE(fs::exists(stuck));
}

}  // namespace
}  // namespace core
