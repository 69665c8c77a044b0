/*
 * Drives the extensions folder watcher over real folders and counts the reloads it asks for. The
 * fixture captures the poll callback that the watcher hands to its ticker, so a test changes files
 * and then ticks, and each tick runs one poll and drains the main queue on the test's own thread.
 * A reload request only stores its completion callback, and the reload stays in progress until
 * finishReload calls it. A test must call start before it ticks, because start fills the captured
 * callback. Outside the fixture, one test runs the default ticker on its own thread and another
 * checks the signatures in a folder snapshot.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Core/System/MainQueue.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Extensions/ExtensionsDirectoryWatcher.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;

/// Polls on demand, on the test's thread, as the watcher's own thread would.
class ManualTicker final : public app::ExtensionsDirectoryWatcher::Ticker {
public:
    // Keeps a reference to the fixture's poll_, so the callback stored by start is the one
    // pollOnce calls. The fixture's member must outlive the ticker.
    explicit ManualTicker(std::function<void()>& poll) : poll_(poll) {}
    void start(std::chrono::milliseconds interval, std::chrono::milliseconds leeway,
               std::function<void()> poll) override {
        // The fixture passes 1.0 to the watcher, which must arrive here as 1000 ms, with a leeway
        // of 250 ms.
        EXPECT_EQ(interval, std::chrono::milliseconds(1000));
        EXPECT_EQ(leeway, std::chrono::milliseconds(250));
        poll_ = std::move(poll);
    }

private:
    std::function<void()>& poll_;
};

/// A watcher over a real folder, polled when the test says; reloads are recorded and finished
/// only when the test says so.
class ExtensionsDirectoryWatcherTest : public testing::Test {
protected:
    void SetUp() override {
        base_ = testsupport::home() / "watch";
        fs::remove_all(base_);
        folder_ = base_ / "extensions";
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The watcher goes while everything its reload callback touches still exists. Left to the
        // destructor, pendingDone_ would be destroyed first, as it is declared later.
        watcher_.reset();
        fs::remove_all(base_);
    }

    void start(const fs::path& folder) {
        if (!watcher_) {
            watcher_ = std::make_unique<app::ExtensionsDirectoryWatcher>(
                [this](std::function<void()> done) {
                    ++reloads_;
                    // Holding done uncalled is what keeps the reload unfinished in the watcher's
                    // eyes.
                    pendingDone_.push_back(std::move(done));
                },
                std::make_unique<ManualTicker>(poll_));
        }
        // Read before the watcher starts, because that call fills poll_ through the ticker; read
        // afterwards, it would never show a first start.
        const bool first = !poll_;
        watcher_->start(folder, 1.0);
        // The ticker polls at once when it starts; a second start starts nothing.
        if (first) pollOnce();
        EXPECT_TRUE(poll_);
    }
    /// One poll, then whatever it handed to the main thread.
    void pollOnce() {
        ASSERT_TRUE(poll_);
        poll_();
        // Work the poll posted runs here, so reloads_ is current when a tick returns.
        mainQueue_.drain();
    }
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i) pollOnce();
    }
    void finishReload() {
        ASSERT_FALSE(pendingDone_.empty());
        // Moved out and erased before the call, because finishing one reload can request the next,
        // which appends to pendingDone_ and could reallocate it under a running element.
        auto done = std::move(pendingDone_.front());
        pendingDone_.erase(pendingDone_.begin());
        done();
        mainQueue_.drain();
    }
    void write(const fs::path& file, const std::string& text) {
        // Parents are created too, so one write can add a package or bring a missing watched
        // folder into being.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::trunc) << text;
    }

    // Declared first and so destroyed last, after the watcher and the stored callbacks.
    core::ScopedMainQueue mainQueue_;
    std::function<void()> poll_;
    fs::path base_;
    fs::path folder_;
    std::unique_ptr<app::ExtensionsDirectoryWatcher> watcher_;
    int reloads_ = 0;
    std::vector<std::function<void()>> pendingDone_;
};

TEST_F(ExtensionsDirectoryWatcherTest, APackageCopiedOverSeveralSecondsReloadsOnceAfterItSettles) {
    start(folder_);
    // Every round adds a file, so each poll finds a state unlike the previous one and none is
    // confirmed.
    for (int second = 0; second < 3; ++second) {
        write(folder_ / "pkg" / ("file" + std::to_string(second) + ".js"), "x");
        tick();
    }
    EXPECT_EQ(reloads_, 0);
    tick();  // the same state seen twice
    EXPECT_EQ(reloads_, 1);
    finishReload();
    tick(5);
    EXPECT_EQ(reloads_, 1);

    // Touching a file or renaming one is a change too.
    write(folder_ / "pkg/file0.js", "xy");
    // One poll sees the new state and the next confirms it, so each change here takes two ticks.
    tick(2);
    EXPECT_EQ(reloads_, 2);
    finishReload();
    fs::rename(folder_ / "pkg/file1.js", folder_ / "pkg/renamed.js");
    tick(2);
    EXPECT_EQ(reloads_, 3);
}

TEST_F(ExtensionsDirectoryWatcherTest, ChangesDuringAReloadCauseExactlyOneMore) {
    start(folder_);
    write(folder_ / "a/velloq.json", "{}");
    tick(2);
    ASSERT_EQ(reloads_, 1);
    // Each change settles within its two ticks while the first reload is still pending. The three
    // are merged into one follow-up, which begins in finishReload without another poll.
    for (int change = 0; change < 3; ++change) {
        write(folder_ / "a" / ("more" + std::to_string(change)), "x");
        tick(2);
    }
    EXPECT_EQ(reloads_, 1);  // never overlapping
    finishReload();
    EXPECT_EQ(reloads_, 2);
    finishReload();
    tick(3);
    EXPECT_EQ(reloads_, 2);
}

TEST_F(ExtensionsDirectoryWatcherTest, IgnoredEntriesAndLinkTargetsCauseNoReload) {
    write(base_ / "outside.js", "outside");
    // The link exists before the start, so it belongs to the first state seen. Editing its target
    // later leaves the link's own entry as it was.
    fs::create_symlink(base_ / "outside.js", folder_ / "link.js");
    start(folder_);

    write(folder_ / ".DS_Store", "x");
    // This also creates pkg, which is no change by itself: a readable folder has no entry of its
    // own in a snapshot.
    write(folder_ / "pkg/.DS_Store", "x");
    write(folder_ / ".install_staging-42/pkg/velloq.json", "{}");
    write(base_ / "outside.js", "edited behind the link");
    tick(4);
    EXPECT_EQ(reloads_, 0);
    EXPECT_EQ(pendingDone_.size(), 0u);

    // Only the top-level staging folders are the manager's; one inside a package is content.
    write(folder_ / "pkg/.install_staging/x", "x");
    tick(2);
    EXPECT_EQ(reloads_, 1);
}

TEST_F(ExtensionsDirectoryWatcherTest, AMissingFolderIsWatchedForItsAppearanceAndASecondStartIsIgnored) {
    const auto later = base_ / "later";
    // The folder does not exist yet, so the first poll finds nothing to read, and later polls must
    // still notice it.
    start(later);
    start(folder_);  // ignored: the first folder stays watched
    write(folder_ / "pkg/velloq.json", "{}");
    tick(3);
    EXPECT_EQ(reloads_, 0);

    write(later / "pkg/velloq.json", "{}");
    tick(2);
    EXPECT_EQ(reloads_, 1);
    finishReload();

    // Removing the folder changes nothing; recreating it differently is a change.
    fs::remove_all(later);
    tick(3);
    EXPECT_EQ(reloads_, 1);
    write(later / "other/velloq.json", "{}");
    tick(2);
    EXPECT_EQ(reloads_, 2);
}

// The default ticker for real: its own thread polls, the main thread hears of nothing until a
// change is confirmed, and destroying the watcher ends the thread.
TEST(ExtensionsDirectoryWatcherThreadTest, OnlyAConfirmedChangeReachesTheMainThreadAndTheThreadEndsWithTheWatcher) {
    core::ScopedMainQueue mainQueue;
    const auto folder = testsupport::home() / "watch-thread";
    fs::remove_all(folder);
    fs::create_directories(folder);
    int reloads = 0;
    // Compared against rather than zero, so workers already running do not disturb the checks.
    const auto workersBefore = core::Workers::running();
    auto watcher = std::make_unique<app::ExtensionsDirectoryWatcher>([&](std::function<void()> done) {
        ++reloads;
        // Finishes the reload at once, so nothing stays pending in this test.
        done();
    });
    // An interval of 0.02 is 20 ms, so the 300 ms sleep spans about 15 intervals in which a
    // needless wake-up could show.
    watcher->start(folder, 0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(mainQueue.drain(), 0u) << "polls of an unchanged folder woke the main thread";
    EXPECT_EQ(core::Workers::running(), workersBefore + 1);

    std::ofstream(folder / "added.js") << "x";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The callback runs inside drain, so only this thread touches reloads. The 20 second limit
    // merely bounds a failing run.
    while (reloads == 0 && std::chrono::steady_clock::now() < deadline) {
        mainQueue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(reloads, 1);

    watcher.reset();
    const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count may fall shortly after reset returns, so it is awaited rather than read once.
    while (core::Workers::running() != workersBefore && std::chrono::steady_clock::now() < ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(core::Workers::running(), workersBefore);
    mainQueue.drain();
    fs::remove_all(folder);
}

TEST(ExtensionsSnapshotTest, SignaturesComeFromTheEntryItselfAndUnreadableFoldersAreMarked) {
    const auto folder = testsupport::home() / "snapshot";
    fs::remove_all(folder);
    fs::create_directories(folder / "pkg/locked");
    std::ofstream(folder / "pkg/a.txt") << "abc";
    fs::create_symlink("a.txt", folder / "pkg/link");
    fs::permissions(folder / "pkg/locked", fs::perms::none);
    const auto snapshot = app::ExtensionsSnapshot::build(folder);
    // Access is restored before the first assertion, since a failed ASSERT leaves the test and a
    // locked folder could hinder later removal.
    fs::permissions(folder / "pkg/locked", fs::perms::owner_all);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->files.at("pkg/a.txt").starts_with("32768:3:"));
    // The second field is the entry's own size: 3 for the text abc, but 5 for the link, the length
    // of its target a.txt. Following the link would have given 3.
    EXPECT_TRUE(snapshot->files.at("pkg/link").starts_with("40960:5:"));
    EXPECT_TRUE(snapshot->files.at("pkg/link").ends_with(":a.txt"));
    // Root can read a folder whatever its mode, so the mark is expected only for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(snapshot->files.at("pkg/locked"), "unreadable");
    }
    EXPECT_FALSE(snapshot->files.contains("pkg"));
    // A path that is a plain file gives no snapshot, rather than an empty one.
    EXPECT_FALSE(app::ExtensionsSnapshot::build(folder / "pkg/a.txt"));
    fs::remove_all(folder);
}

}  // namespace
