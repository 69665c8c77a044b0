/*
 * Checks that a BackgroundScheduling object moves a normally scheduled thread to the batch policy
 * for its lifetime and then restores it, leaving threads under other policies untouched.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

#include "Core/System/BackgroundScheduling.hpp"

namespace {

// Each case runs on a thread of its own: the test's thread never changes policy.
TEST(BackgroundScheduling, ANormalThreadRunsAsBatchWorkInTheScopeAndComesBackOthersAreLeftAlone) {
    struct Case {
        const char* name;
        int before;
        int within;
        bool changed;
    };
    // The reset-on-fork flag has to survive both the switch and the return.
    const Case cases[] = {
        {"normal", SCHED_OTHER, SCHED_BATCH, true},
        {"normal, reset on fork", SCHED_OTHER | SCHED_RESET_ON_FORK, SCHED_BATCH | SCHED_RESET_ON_FORK, true},
        {"already batch", SCHED_BATCH, SCHED_BATCH, false},
        {"idle", SCHED_IDLE, SCHED_IDLE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread([&c] {
            const sched_param none{};
            // Pid 0 means the calling thread, and these policies require a static priority of 0.
            ASSERT_EQ(::sched_setscheduler(0, c.before, &none), 0);
            {
                const core::BackgroundScheduling background;
                EXPECT_EQ(background.changed(), c.changed);
                EXPECT_EQ(::sched_getscheduler(0), c.within);
                {
                    const core::BackgroundScheduling nested;  // already batch or other: left alone
                    EXPECT_FALSE(nested.changed());
                }
                // The nested object changed nothing, so its end must not restore the normal policy
                // early.
                EXPECT_EQ(::sched_getscheduler(0), c.within);
            }
            EXPECT_EQ(::sched_getscheduler(0), c.before);
        }).join();
    }
}

}  // namespace
