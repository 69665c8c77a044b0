/*
 * Tests the memory of processes that keep showing no text. Two misses in a row mark a process as
 * textless, while found text, a restart or its end clears the mark. A process is told by its
 * number together with its start time, because the number alone can be used again. The first test
 * supplies the start times itself, the second relies on the default source.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "QuorinAction/Platform/Linux/Input/AtspiTextlessProcesses.hpp"

namespace {

using core::processtree::ProcessStartTime;

TEST(AtspiTextlessProcessesTest, RemembersRepeatedMissesUntilTextShowsOrTheProcessEnds) {
    // Steps on process 42: 'm' a miss, 't' text found, 'r' the number now names a restarted
    // process, 'g' the process is gone.
    struct Case {
        const char* name;
        std::string steps;
        bool textless;
    };
    const Case cases[] = {
        {"never asked", "", false},
        {"one miss: a moment without focus", "m", false},
        {"two misses in a row", "mm", true},
        {"three misses", "mmm", true},
        {"text between the misses", "mtm", false},
        {"text after being remembered", "mmt", false},
        {"restarted under the same number", "mmr", false},
        {"restarted, then one miss of the new process", "mmrm", false},
        {"restarted, then two misses of the new process", "mmrmm", true},
        {"gone", "mmg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared with the lookup below, so a step can change the start time after the object has
        // been built. Each case begins with a fresh one.
        auto started = std::make_shared<std::optional<ProcessStartTime>>(ProcessStartTime{100, 0});
        app::AtspiTextlessProcesses textless([started](pid_t pid) {
            return pid == 42 ? *started : std::optional<ProcessStartTime>();
        });
        for (const char step : c.steps) {
            switch (step) {
                case 'm': textless.noteMiss(42); break;
                case 't': textless.noteText(42); break;
                case 'r': *started = ProcessStartTime{200, 5}; break;
                case 'g': *started = std::nullopt; break;
            }
        }
        // In mmrm the first two misses belong to start time {100, 0}. After the restart it is
        // {200, 5}, so the last miss is the first for that process and is not enough.
        EXPECT_EQ(textless.isTextless(42), c.textless);
        EXPECT_FALSE(textless.isTextless(43)) << "another process";
    }
}

TEST(AtspiTextlessProcessesTest, ARunningProcessIsToldByItsRealStartTime) {
    // This process: the default start time comes from the kernel.
    app::AtspiTextlessProcesses textless;
    const pid_t self = getpid();
    textless.noteMiss(self);
    textless.noteMiss(self);
    EXPECT_TRUE(textless.isTextless(self));
    EXPECT_FALSE(textless.isTextless(0));
}

}  // namespace
