// The guarded inspection and Copy press of a retrieval, and the office scripts.
#include <gtest/gtest.h>

#include <future>

#include "Core/System/Task.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "GleanerTests/Support/RetrievalFakes.hpp"

namespace gleaner {
namespace {

using testing::eventually;
using testing::FakeServices;
using testing::LogCapture;
using Coordinator = SelectionRetrievalCoordinator;
using Target = AXElementInspector::Target;
using S = SelectionStrategy;

// Sets a 50 ms deadline for reading the element, so that a blocked inspection reaches it quickly.
// The log lines print the same value as 0.05s.
SelectionConfiguration fastConfiguration() {
    SelectionConfiguration c;
    c.axReadTimeout = 0.05;
    return c;
}

// The inspection blocks until the test lets it go, so the deadline must end the wait. The
// retrieval then goes on without an element, which is why it reports neither a result nor an
// editable field.
TEST(RetrievalWatchdog, AHungInspectionLeavesTheRetrievalToTheStrategiesThatNeedNoElement) {
    LogCapture log;
    FakeServices fakes;
    // Should an assertion end the test early, destroying the promise also wakes the blocked
    // worker, since a broken promise makes the shared state ready.
    std::promise<void> unblock;
    auto services = fakes.services();
    // The future is shared so that the closure can be copied, and the closure owns its copy, so a
    // worker that outlives the call still waits on valid state.
    services.inspect = [released = unblock.get_future().share()] {
        released.wait();
        return Target{};
    };
    const Coordinator coordinator(fastConfiguration(), services);
    const auto details = coordinator.retrieveDetails(AppIdentity{"org.x.App", {}}, {});
    EXPECT_FALSE(details.result);
    EXPECT_FALSE(details.isEditable);
    // The strategies that need no element still run: nothing copied here, so nothing comes back.
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    // Only the first two lines are fixed, in this order; the strategies that follow may log more
    // before the closing line checked below.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
              (std::vector<std::string>{
                  "coordinator: AX inspect exceeded 0.05s deadline; returning nil",
                  "coordinator: AX inspect timed out for org.x.App; trying the strategies that need no element",
              }));
    EXPECT_EQ(lines.back(), "coordinator: all strategies exhausted for org.x.App; no selection");
    // The worker is still blocked here, yet its slot is already free: passing the deadline moves
    // it from the in-flight count to the abandoned one, so a hung application does not use up the
    // cap.
    EXPECT_EQ(fakes.gate->inFlight(), 0);
    unblock.set_value();
    // The abandoned count falls only once the worker has really returned, which happens on its own
    // thread, hence the polling.
    EXPECT_TRUE(eventually([&] { return fakes.gate->abandoned() == 0; }));
}

// Four retrievals hold every slot, so the fifth must be turned away without starting an
// inspection. It then carries on like one whose inspection timed out.
TEST(RetrievalWatchdog, FiveRetrievalsAgainstAHungApplicationWithTheCapOfFour) {
    LogCapture log;
    FakeServices fakes;
    std::promise<void> unblock;
    auto services = fakes.services();
    // Atomic because four workers raise it while the test thread reads it.
    std::atomic<int> started{0};
    services.inspect = [released = unblock.get_future().share(), &started] {
        ++started;
        released.wait();
        return Target{};
    };
    auto configuration = testing::patientConfiguration();
    configuration.axReadTimeout = 5;  // longer than the test needs: the four stay outstanding
    const Coordinator coordinator(configuration, services);
    // Declared after the coordinator and so destroyed before it. Futures from std::async wait for
    // their thread on destruction, so the coordinator outlives the calls even if an assertion ends
    // the test early.
    std::vector<std::future<Coordinator::Details>> four;
    for (int i = 0; i < 4; ++i)
        four.push_back(std::async(std::launch::async, [&] { return coordinator.retrieveDetails(AppIdentity{}, {}); }));
    // All four must be inside the inspection before the fifth call; otherwise that call could take
    // a free slot and wait as well.
    ASSERT_TRUE(eventually([&] { return started == 4; }));

    EXPECT_FALSE(coordinator.retrieveDetails(AppIdentity{}, {}).result);
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    // These lines belong to the fifth call, as the four are still waiting. A refusal at the cap
    // has its own first line but then shares the second with a real time-out.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
              (std::vector<std::string>{
                  "coordinator: inspect concurrency cap reached; skipping read",
                  "coordinator: AX inspect timed out for unknown; trying the strategies that need no element",
              }));
    unblock.set_value();  // the four answer before their deadline and free their slots
    for (auto& call : four) EXPECT_FALSE(call.get().result);
    // A worker frees its slot just after its answer wakes the caller.
    EXPECT_TRUE(eventually([&] { return fakes.gate->inFlight() == 0; }));
    // Still four after everything has finished: the fifth call never reached the inspection.
    EXPECT_EQ(started, 4);
}

// The press runs on a worker, so run may return before it has happened. The test therefore polls
// for the pressed element instead of reading it straight after the call.
TEST(RetrievalWatchdog, MenuCopyPressesTheFocusedApplicationOffTheTriggerThread) {
    FakeServices fakes;
    auto app = std::make_shared<testing::FakeElement>();
    AXElementRef pressedApp;
    // Guards pressedApp, which the worker writes and the test thread reads.
    std::mutex mutex;
    auto services = fakes.services();
    services.menuPress = [&](const AXElementRef& element) {
        const std::scoped_lock lock(mutex);
        pressedApp = element;
    };
    // Stands in for the capture: it fires the trigger, which starts the press, then answers with a
    // strategy and an editable flag that are both wrong for this run. The checks below show that
    // run replaces them, giving menuCopy and, for a target without a role, not editable.
    services.copyCapture = [](const std::function<void()>& trigger) -> std::optional<SelectionResult> {
        trigger();
        return SelectionResult{"menu copied", {}, {}, {}, {}, {}, SelectionStrategy::axTextControl, true};
    };
    const Coordinator coordinator(testing::patientConfiguration(), services);
    Target target;
    target.focusedApp = app;
    const auto result = coordinator.run(S::menuCopy, AppIdentity{"org.x.App", {}}, target, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strategy, S::menuCopy);
    EXPECT_FALSE(result->isEditable);
    EXPECT_TRUE(eventually([&] {
        const std::scoped_lock lock(mutex);
        return pressedApp == app;
    }));
    // The press closure refers to locals of this test, so its worker should be done before they go
    // out of scope.
    EXPECT_TRUE(eventually([&] { return fakes.gate->inFlight() == 0; }));
}

// Calls the watchdog directly with a press that hangs. The first call waits out its deadline and
// logs it; the second finds the cap reached and returns without pressing or logging.
TEST(RetrievalWatchdog, CopyPressDeadlineAndCap) {
    auto gate = std::make_shared<ConcurrencyGate>();
    std::promise<void> unblock;
    auto released = unblock.get_future().share();
    std::atomic<int> presses{0};
    // Captures by reference, which holds only because the test waits for the abandoned worker
    // before presses and released are destroyed.
    const auto hungPress = [&](const AXElementRef&) {
        ++presses;
        released.wait();
    };
    {
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        Coordinator::pressCopyMenuWithWatchdog(nullptr, hungPress, 0.05, 4, gate);
        // The caller is held for the full 50 ms, as the press never finishes in that time.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "coordinator: Edit \u25B8 Copy press exceeded 0.05s deadline; releasing inspect gate"}));
        // The slot is back although the press still hangs; the next block relies on this to take
        // the only slot under a cap of 1.
        EXPECT_EQ(gate->inFlight(), 0);
    }
    {
        LogCapture log;
        // The cap is given with each call, not stored in the gate: one slot in flight fills a cap
        // of 1, though it would leave room under the 4 used above.
        ASSERT_TRUE(gate->tryAcquire(1));  // the cap is reached
        Coordinator::pressCopyMenuWithWatchdog(nullptr, hungPress, 0.05, 1, gate);
        // Gives back the slot the test took itself; the skipped press never had one to release.
        gate->release();
        EXPECT_TRUE(log.lines().empty());  // skipped silently
    }
    unblock.set_value();
    EXPECT_TRUE(eventually([&] { return gate->abandoned() == 0; }));
    // Counted once every worker has returned: the first press may only have started after its
    // deadline passed, and the skipped one must never start.
    EXPECT_EQ(presses, 1);
}

// Identifiers are compared by exact case, so Powerpoint has a script and PowerPoint has none. The
// sizes pin the length of each script, so an edit that changes a length must update the number
// here.
TEST(OfficeScripts, ScriptsByExactIdentifier) {
    ASSERT_TRUE(Coordinator::officeScript("com.microsoft.Word"));
    ASSERT_TRUE(Coordinator::officeScript("com.microsoft.Excel"));
    ASSERT_TRUE(Coordinator::officeScript("com.microsoft.Powerpoint"));
    EXPECT_EQ(Coordinator::officeScript("com.microsoft.Word")->size(), 119u);
    EXPECT_EQ(Coordinator::officeScript("com.microsoft.Excel")->size(), 110u);
    EXPECT_EQ(Coordinator::officeScript("com.microsoft.Powerpoint")->size(), 312u);
    EXPECT_FALSE(Coordinator::officeScript("com.microsoft.PowerPoint"));
    EXPECT_FALSE(Coordinator::officeScript("org.libreoffice.LibreOffice"));
    EXPECT_FALSE(Coordinator::isMicrosoftOffice(std::string("libreoffice-writer")));
}

// A quick answer read as a time-out when the machine was loaded.
TEST(OfficeScripts, AnswersAndFailures) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> runner;
        std::optional<std::string> text;
        // A line that must appear in the log. Empty means the log is not checked for one, not that
        // it must stay silent.
        std::optional<std::string> line;
    };
    const auto slow = [](const std::string&) {
        // Busy for three times the time-out, then answers the right text too late.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
        while (std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return std::string("Hello");
    };
    // Only real text counts as an answer: "  Hello\n" is trimmed to "Hello", while an empty string
    // and the words "missing value" both mean no selection. An error thrown by the runner ends up
    // in the log with its message and does not reach the caller.
    const Case cases[] = {
        {"trimmed", [](const std::string&) { return std::string("  Hello\n"); }, "Hello", std::nullopt},
        {"no document", [](const std::string&) { return std::string(); }, std::nullopt, std::nullopt},
        {"missing value", [](const std::string&) { return std::string("missing value"); }, std::nullopt, std::nullopt},
        {"engine error", [](const std::string&) -> std::string { throw ScriptError("Word got an error"); },
         std::nullopt, "coordinator: office script failed for com.microsoft.Word: Word got an error"},
        {"too slow", slow, std::nullopt, "coordinator: office script timed out after 0.02s for com.microsoft.Word"},
        {"default runner", nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeServices fakes;
        fakes.scriptRunner = c.runner;
        Target target;
        target.role = "AXTextArea";
        target.bounds = core::Rect{{5, 6}, {7, 8}};
        fakes.targets = {target};
        auto configuration = testing::patientConfiguration();
        // Only the slow case may reach the time-out: a loaded machine must not turn a quick
        // answer into a time-out.
        configuration.officeScriptTimeout = std::string_view(c.name) == "too slow" ? 0.02 : 30;
        auto services = fakes.services();
        // The case without a runner uses the platform's own, so it covers what the default does
        // with a Word script here: no text.
        if (!c.runner) services.scriptRunner = RetrievalServices::platformDefault().scriptRunner;
        const Coordinator coordinator(configuration, services);
        const auto details = coordinator.retrieveDetails(AppIdentity{"com.microsoft.Word", "Word"}, {});
        EXPECT_EQ(details.result ? std::optional<std::string>(details.result->text) : std::nullopt, c.text);
        if (details.result) {
            EXPECT_EQ(details.result->strategy, S::officeScript);
            EXPECT_TRUE(details.result->isEditable);
            // The script returns only text, so the position must come from the inspected element.
            EXPECT_EQ(details.result->bounds, target.bounds);
        } else {
            EXPECT_TRUE(log.contains("coordinator: all strategies exhausted for com.microsoft.Word; no selection"));
        }
        if (c.line) {
            EXPECT_TRUE(log.contains(*c.line));
        }
    }
}

// Seconds keep the decimals they need but at least one, so 0.25 stays as it is and 1 becomes
// "1.0". A key code without a mapping, such as 10, gives an empty optional, not a zero keysym.
TEST(RetrievalHelpers, SecondsAndCopyKey) {
    EXPECT_EQ(Coordinator::formatSeconds(0.5), "0.5");
    EXPECT_EQ(Coordinator::formatSeconds(0.25), "0.25");
    EXPECT_EQ(Coordinator::formatSeconds(1), "1.0");
    EXPECT_EQ(Coordinator::keysymForVirtualKey(8), 0x63u);  // c
    EXPECT_EQ(Coordinator::keysymForVirtualKey(9), 0x76u);  // v
    EXPECT_FALSE(Coordinator::keysymForVirtualKey(10));
}

}  // namespace
}  // namespace gleaner

namespace gleaner {
namespace {

// The token is cancelled before the task starts, so the pause must notice a cancellation that is
// already there, not just one that arrives while it waits.
TEST(RetrievalServicesSleep, ACancelledTaskEndsTheSettlingPauseAtOnce) {
    core::CancellationToken token;
    token.cancel();
    const auto start = std::chrono::steady_clock::now();
    // The sleep is not handed the token, so it has to find the cancellation through the task it
    // runs in.
    core::Task::run(token, [] { RetrievalServices::cancellableSleep(30); });
    // Far below the 30 seconds asked for, yet wide enough that a slow machine does not fail the
    // test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace gleaner
