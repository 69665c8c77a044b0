#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "Support/DesktopSession.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::DesktopSession;

/// The application's clock over Qt's own event loop, with the Qt main queue installed.
class QtClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::qtApplication();
        previous_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
    }
    void TearDown() override {
        // Nothing scheduled by one case may reach the next: the clock's state goes with it.
        clock.reset();
        QCoreApplication::processEvents();
        apptest::restoreMainQueue(previous_);
    }

    /// Runs Qt's event loop until the condition holds (deadline 20 s).
    static bool pumpUntil(const std::function<bool()>& condition) {
        return DesktopSession::waitFor(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                return condition();
            },
            20s);
    }

    std::shared_ptr<app::QtClock> clock = std::make_shared<app::QtClock>();

private:
    std::shared_ptr<core::MainQueue::Backend> previous_;
};

TEST_F(QtClockTest, TimersFireOnceOnTheMainLoopAndNeverEarly) {
    const auto mainThread = std::this_thread::get_id();
    struct Fired {
        std::thread::id thread;
        std::chrono::steady_clock::duration after{};
        int count = 0;
    };
    std::map<std::string, Fired> fired;
    const auto start = std::chrono::steady_clock::now();
    const auto record = [&](const std::string& name) {
        return [&fired, &start, name] {
            auto& entry = fired[name];
            entry.thread = std::this_thread::get_id();
            entry.after = std::chrono::steady_clock::now() - start;
            ++entry.count;
        };
    };
    const struct {
        const char* name;
        double seconds;
        bool fromWorker;
    } cases[] = {
        {"at once", 0, false},
        {"negative counts as at once", -1, false},
        {"later", 0.04, false},
        {"from a worker", 0.02, true},
        {"from a worker at once", 0, true},
    };
    for (const auto& c : cases) {
        if (c.fromWorker) {
            std::thread worker([&] { clock->after(c.seconds, record(c.name)); });
            worker.join();
        } else {
            clock->after(c.seconds, record(c.name));
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return fired.size() == std::size(cases); })) << fired.size();
    // A single-shot timer that fired once never fires again: a later one marks the wait.
    bool marker = false;
    clock->after(0.06, [&] { marker = true; });
    ASSERT_TRUE(pumpUntil([&] { return marker; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& entry = fired[c.name];
        EXPECT_EQ(entry.thread, mainThread);
        EXPECT_EQ(entry.count, 1);
        // Measured from before the timer was asked for, so it can only be later.
        EXPECT_GE(entry.after, std::chrono::duration<double>(std::max(c.seconds, 0.0)));
    }
}

TEST_F(QtClockTest, CancelledTimersNeverRunAndARepeatingTimerRunsUntilCancelled) {
    // Each cancelled timer is due before the marker, and Qt fires due timers in the order of
    // their deadlines: had any survived, it would have run by the time the marker runs.
    std::vector<std::string> ran;
    const auto note = [&](const char* name) { return [&ran, name] { ran.emplace_back(name); }; };

    const auto cancelledAtOnce = clock->after(0.01, note("cancelled on the main thread"));
    clock->cancel(cancelledAtOnce);

    // Asked and cancelled from a worker before the main loop made its Qt timer.
    std::thread([&] { clock->cancel(clock->after(0.01, note("cancelled from a worker at once"))); }).join();

    // Cancelled from a worker once the Qt timer exists (the cancel reaches the loop later).
    const auto made = clock->after(0.05, note("cancelled from a worker later"));
    QCoreApplication::processEvents();
    std::thread([&] { clock->cancel(made); }).join();

    // The handle cancels when it goes.
    auto handle = clock->schedule(10ms, 0ms, false, note("handle dropped"));
    handle.reset();

    // A repeating timer runs again and again until its own job cancels it.
    int repeats = 0;
    core::Clock::TimerID repeating = 0;
    repeating = clock->after(
        0.005,
        [&] {
            if (++repeats == 3) clock->cancel(repeating);
        },
        {.repeating = true});

    clock->cancel(987654);  // unknown: ignored

    bool marker = false;
    ASSERT_TRUE(pumpUntil([&] { return repeats >= 3; }));
    clock->after(0.08, [&] { marker = true; });
    ASSERT_TRUE(pumpUntil([&] { return marker; }));
    EXPECT_EQ(repeats, 3);
    EXPECT_TRUE(ran.empty()) << ran.front();
}

}  // namespace
