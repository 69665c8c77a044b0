/*
 * Checks that log messages reach an installed hook unchanged and from several threads, that the
 * hook can be replaced or removed, and which fields a journal entry carries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Gleaner/Gleaner.hpp"
#include "Gleaner/GleanerLogging.hpp"

namespace gleaner {
namespace {

TEST(GleanerLoggingTest, HookTakesMessagesVerbatim) {
    std::mutex lock;
    std::vector<std::string> received;
    GleanerLogging::setLogger([&](const std::string& message) {
        std::lock_guard guard(lock);
        received.push_back(message);
    });
    ASSERT_TRUE(Gleaner::logger());
    GleanerLogging::log("coordinator: read ax-text-control for kitty \u00E9 %s %{public}s");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) GleanerLogging::log("x");
        });
    }
    for (auto& thread : threads) thread.join();
    // One direct message plus 4 threads with 100 each makes 401. The threads are joined by now, so
    // the vector is read without the lock.
    ASSERT_EQ(received.size(), 401u);
    EXPECT_EQ(received.front(), "coordinator: read ax-text-control for kitty \u00E9 %s %{public}s");

    // The hook refers to local variables, so it has to be removed before the test returns.
    Gleaner::setLogger(nullptr);
    EXPECT_FALSE(GleanerLogging::logger());
    GleanerLogging::log("to the journal");
    EXPECT_EQ(received.size(), 401u);
}

TEST(GleanerLoggingTest, HookMayReplaceItself) {
    int first = 0, second = 0;
    GleanerLogging::setLogger([&](const std::string&) {
        ++first;
        // The hook replaces itself while it is running, so log() must not hold a lock during the
        // call that setLogger() also needs. Message "a" goes to the first hook and "b" to the
        // second.
        GleanerLogging::setLogger([&](const std::string&) { ++second; });
    });
    GleanerLogging::log("a");
    GleanerLogging::log("b");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    GleanerLogging::setLogger(nullptr);
}

TEST(GleanerLoggingTest, JournalFields) {
    EXPECT_EQ(GleanerLogging::journalFields("copy engine: done"),
              (std::vector<std::string>{"MESSAGE=copy engine: done", "PRIORITY=7", "SYSLOG_IDENTIFIER=velloq",
                                        "VELLOQ_SUBSYSTEM=com.gleaner", "VELLOQ_CATEGORY=retrieval"}));
}

}  // namespace
}  // namespace gleaner
