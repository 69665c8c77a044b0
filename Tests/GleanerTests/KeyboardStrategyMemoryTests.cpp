/*
 * Checks the rule by which a strategy is learnt per application from what successive gestures
 * found. Results go in through noteFound and come out through learned, which answers only after
 * two finds of the same strategy in a row, where that strategy needs no inspected element. Another
 * strategy, an accessibility read or an empty find ends the run, and forget drops the entry. What
 * was learnt also expires, so the second test drives the memory with a clock of its own instead of
 * waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "Gleaner/KeyboardStrategyMemory.hpp"

namespace gleaner {
namespace {

using S = SelectionStrategy;

TEST(KeyboardStrategyMemory, LearnsAStrategyThatNeedsNoElementAfterTwoGesturesInARow) {
    struct Case {
        const char* name;
        std::vector<std::optional<S>> found;
        std::optional<S> learned;
    };
    const Case cases[] = {
        {"one copy", {S::keyboardCopy}, std::nullopt},
        {"two copies", {S::keyboardCopy, S::keyboardCopy}, S::keyboardCopy},
        {"three PRIMARY reads", {S::primarySelection, S::primarySelection, S::primarySelection}, S::primarySelection},
        {"another strategy starts again", {S::keyboardCopy, S::primarySelection}, std::nullopt},
        {"accessibility read one", {S::keyboardCopy, S::keyboardCopy, S::axTextControl}, std::nullopt},
        {"nothing found", {S::keyboardCopy, S::keyboardCopy, std::nullopt}, std::nullopt},
        {"a menu copy needs the inspected application", {S::menuCopy, S::menuCopy}, std::nullopt},
    };
    // Each case gets a fresh memory, so a run of finds cannot carry over into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardStrategyMemory memory;
        for (const auto& strategy : c.found) memory.noteFound("kate", strategy);
        EXPECT_EQ(memory.learned("kate"), c.learned);
        // Entries are kept per application: what kate learnt must not show up for writer.
        EXPECT_EQ(memory.learned("writer"), std::nullopt);
    }
    KeyboardStrategyMemory memory;
    memory.noteFound("kate", S::keyboardCopy);
    memory.noteFound("kate", S::keyboardCopy);
    memory.forget("kate");
    EXPECT_EQ(memory.learned("kate"), std::nullopt);
}

TEST(KeyboardStrategyMemory, AStrategyLearntLongAgoGivesOneGestureBackToTheCascade) {
    auto now = KeyboardStrategyMemory::Clock::time_point{};
    // The clock lambda reads now by reference, so moving that variable is all it takes to age the
    // entry.
    KeyboardStrategyMemory memory([&] { return now; });
    memory.noteFound("kate", S::keyboardCopy);
    memory.noteFound("kate", S::keyboardCopy);
    // One second short of the interval still answers; the next second reaches it exactly, and that
    // already counts as expired.
    now += KeyboardStrategyMemory::recheckInterval - std::chrono::seconds(1);
    EXPECT_EQ(memory.learned("kate"), S::keyboardCopy);
    now += std::chrono::seconds(1);
    EXPECT_EQ(memory.learned("kate"), std::nullopt);  // the cascade runs once
    // One find is enough here, where an application met for the first time needs two.
    memory.noteFound("kate", S::keyboardCopy);          // and found the same: learnt again
    EXPECT_EQ(memory.learned("kate"), S::keyboardCopy);
    now += KeyboardStrategyMemory::recheckInterval;
    EXPECT_EQ(memory.learned("kate"), std::nullopt);
    memory.noteFound("kate", S::axTextControl);  // accessibility read it this time
    EXPECT_EQ(memory.learned("kate"), std::nullopt);
}

}  // namespace
}  // namespace gleaner
