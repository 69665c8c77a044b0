/*
 * Checks the in-memory debug log in three steps: a bounded buffer that numbers entries as they
 * arrive, a filter that picks from a list of entries, and the shared store that core's log writes
 * into. Buffers and filter inputs are local to each test. The store is one object for the whole
 * process, so its test asks only for the newest matching entry.
 */
#include <gtest/gtest.h>

#include <thread>

#include "QuorinAction/Logging/DebugLogStore.hpp"

namespace {

using app::DebugLogBuffer;
using app::DebugLogEntry;
using app::DebugLogFilter;
using core::LogLevel;

// The id 0 is a placeholder: append gives the entry its real number and returns the numbered
// entry.
DebugLogEntry entry(std::string category, LogLevel level, std::string message) {
    return DebugLogEntry{0, std::chrono::system_clock::now(), std::move(category), level, std::move(message)};
}

std::vector<std::string> messages(const std::vector<DebugLogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) result.push_back(e.message);
    return result;
}

TEST(DebugLogBufferTest, KeepsTheLastEntriesWithConsecutiveIDs) {
    // A capacity of zero or less acts as 1, so the second entry pushes out the first.
    for (const std::int64_t capacity : {0, -3}) {
        DebugLogBuffer buffer(capacity);
        buffer.append(entry("a", LogLevel::info, "1"));
        buffer.append(entry("a", LogLevel::info, "2"));
        ASSERT_EQ(buffer.count(), 1u);
        EXPECT_EQ(buffer.snapshot().front().message, "2");
    }
    DebugLogBuffer buffer(500);
    // The 501 records get ids 0 to 500; with room for 500, the one with id 0 is dropped.
    for (int i = 0; i < 501; ++i) buffer.record(std::chrono::system_clock::now(), "c", LogLevel::debug, std::to_string(i));
    const auto kept = buffer.snapshot();
    ASSERT_EQ(kept.size(), 500u);
    EXPECT_EQ(kept.front().id, 1);
    EXPECT_EQ(kept.back().id, 500);
    buffer.clear();
    EXPECT_EQ(buffer.count(), 0u);
    // Clearing removes the entries but does not restart the numbering, so an id is not used twice.
    EXPECT_EQ(buffer.append(entry("c", LogLevel::info, "after")).id, 501);
}

TEST(DebugLogBufferTest, ConcurrentRecordsAreAllCounted) {
    DebugLogBuffer buffer(10'000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) buffer.record(std::chrono::system_clock::now(), "c", LogLevel::info, "m");
        });
    }
    for (auto& thread : threads) thread.join();
    const auto kept = buffer.snapshot();
    ASSERT_EQ(kept.size(), 4000u);
    // Ids that match their positions from 0 to 3999 show that numbering and storing happen as one
    // step: were they separate, two threads could store their entries out of order.
    for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].id, static_cast<std::int64_t>(i));
}

TEST(DebugLogFilterTest, FiltersNewestFirstAndLimits) {
    const std::vector<DebugLogEntry> entries{
        entry("extensions", LogLevel::error, "e1"), entry("extensions", LogLevel::warning, "w1"),
        entry("settings", LogLevel::error, "s1"),   entry("Extensions", LogLevel::error, "E1"),
        entry("extensions", LogLevel::error, "e2"), entry("", LogLevel::info, "empty"),
    };
    // The input runs from oldest to newest and the results are reversed. An empty category matches
    // only entries without one, whereas nullopt matches all; case counts, so "Extensions" is left
    // out of "extensions". The limit applies after the other conditions, and zero or a negative
    // count means no limit.
    const struct {
        const char* name;
        DebugLogFilter filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"category and level", {"extensions", LogLevel::error, std::nullopt}, {"e2", "e1"}},
        {"level is equality", {std::nullopt, LogLevel::warning, std::nullopt}, {"w1"}},
        {"empty category", {"", std::nullopt, std::nullopt}, {"empty"}},
        {"no filter", {}, {"empty", "e2", "E1", "s1", "w1", "e1"}},
        {"count keeps the newest", {std::nullopt, std::nullopt, 2}, {"empty", "e2"}},
        {"count 0 keeps all", {"extensions", std::nullopt, 0}, {"e2", "w1", "e1"}},
        {"negative count keeps all", {"settings", std::nullopt, -1}, {"s1"}},
        {"count above size", {"settings", std::nullopt, 20}, {"s1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messages(c.filter.apply(entries)), c.expected);
    }
    EXPECT_TRUE((DebugLogFilter{"x", LogLevel::info, 3}.apply({}).empty()));
}

TEST(DebugLogStoreTest, SharedStoreReceivesEveryLevelOfCoresLog) {
    auto& store = app::DebugLogStore::shared();
    EXPECT_EQ(&store, &app::DebugLogStore::shared());
    // Only the argument wrapped in pub is readable in the stored message; the bare string is
    // replaced by <private>.
    core::Log::extensions().debug("debug {} and {}", core::pub(std::string("public")), std::string("secret"));
    const auto found = store.entries({"extensions", LogLevel::debug, 1});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().message, "debug public and <private>");
}

}  // namespace
