#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "QuorinAction/Extensions/FolderEventTicker.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto interval = 50ms;

bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// Counts the ticker's polls. Every change is made in one step (a rename into the folder), so it
/// is one burst of events whatever the machine's load.
class FolderEventTickerTest : public testing::Test {
protected:
    void SetUp() override {
        base_ = testsupport::home() / "folder-events";
        fs::remove_all(base_);
        fs::create_directories(base_ / "staging");
    }
    void TearDown() override {
        ticker_.reset();
        fs::remove_all(base_);
    }

    void start(const fs::path& folder) {
        ticker_ = app::FolderEventTicker::make(folder);
        ASSERT_TRUE(ticker_) << "inotify is there on every machine the tests run on";
        ticker_->start(interval, 10ms, [this] { ++polls_; });
        ASSERT_TRUE(waitFor([this] { return polls_ == 1; })) << "no first poll";
    }

    /// A package made beside the folder, then moved in whole.
    fs::path stagedPackage(const std::string& name) {
        const auto package = base_ / "staging" / name;
        fs::create_directories(package / "lib");
        std::ofstream(package / "lib" / "main.js") << "x";
        return package;
    }

    /// The polls after a change: there come exactly two, and then none over many intervals.
    void expectTwoPollsThenQuiet(int before) {
        ASSERT_TRUE(waitFor([&] { return polls_ >= before + 2; })) << polls_ << " polls";
        std::this_thread::sleep_for(interval * 8);
        EXPECT_EQ(polls_, before + 2);
    }

    fs::path base_;
    std::atomic<int> polls_{0};
    std::unique_ptr<app::FolderEventTicker> ticker_;
};

TEST_F(FolderEventTickerTest, AnIdleFolderIsNeverPolledAndAChangeDeepInsideIsPolledTwice) {
    const auto folder = base_ / "extensions";
    fs::create_directories(folder);
    start(folder);
    std::this_thread::sleep_for(interval * 8);
    EXPECT_EQ(polls_, 1) << "an unchanged folder was polled";

    fs::rename(stagedPackage("one"), folder / "one");
    expectTwoPollsThenQuiet(1);
    // A folder that came after the start is watched too.
    std::ofstream(folder / "one" / "lib" / "main.js", std::ios::app) << "y";
    expectTwoPollsThenQuiet(3);
}

TEST_F(FolderEventTickerTest, AFolderMadeAfterTheStartIsWaitedForAndThenWatched) {
    const auto folder = base_ / "missing" / "extensions";
    fs::create_directories(base_ / "missing");
    start(folder);
    fs::rename(stagedPackage("extensions"), folder);
    expectTwoPollsThenQuiet(1);
    fs::rename(stagedPackage("two"), folder / "two");
    expectTwoPollsThenQuiet(3);
}

}  // namespace
