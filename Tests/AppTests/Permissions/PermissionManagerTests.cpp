/*
 * Drives the permission manager through a fake source of the accessibility status and a clock that
 * moves by hand, so polling intervals can be tested without waiting. The fake counts its queries,
 * and the fixture records what the hub announces; the tests compare both after each step. Status
 * checks start from direct calls, timers, activation, reported changes or monitoring tokens. Some
 * of that work goes through the main queue, so those tests drain it before looking at the result.
 */
#include "QuorinAction/Permissions/PermissionManager.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "Core/Log.hpp"
#include "Support/ManualClock.hpp"

namespace {

using app::AccessibilityStatus;
using app::PermissionManager;
using namespace std::chrono_literals;

// Answers with whatever status the test has set last and counts the calls, so a test can tell a
// new query from a remembered answer.
struct FakeTrust final : app::AccessibilityTrust {
    AccessibilityStatus status{false, "accessibility (AT-SPI) is off for this session"};
    int queries = 0;
    int requests = 0;
    AccessibilityStatus query() override {
        ++queries;
        return status;
    }
    std::string request() override {
        ++requests;
        return "switched on";
    }
    bool reportsChanges = false;
    std::function<void()> onChange;
    std::optional<core::Subscription> watchChanges(std::function<void()> handler) override {
        // Returning nothing tells the manager that this session cannot report changes, which makes
        // background detection fall back to its timer.
        if (!reportsChanges) return std::nullopt;
        onChange = std::move(handler);
        // Ending the watch empties onChange, so a test sees from outside whether the manager still
        // holds it. The lambda keeps a bare this, so the fake has to outlive the subscription.
        return core::Subscription([this] { onChange = nullptr; });
    }
};

class PermissionManagerTest : public testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    app::NotificationHub hub;
    std::shared_ptr<FakeTrust> trust = std::make_shared<FakeTrust>();
    std::shared_ptr<testsupport::ManualClock> clock =
        std::make_shared<testsupport::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    int activationObservers = 0;
    std::function<void()> activate;
    std::vector<bool> posted;
    core::Subscription postedSubscription;

    std::shared_ptr<PermissionManager> makeManager() {
        // Observing starts before the manager is created, so an announcement made during creation
        // would be recorded too. An empty payload would make value() throw and fail the test.
        postedSubscription = hub.accessibilityChanged.observe([this](const std::optional<bool>& granted) {
            posted.push_back(granted.value());
        });
        return PermissionManager::create(trust, clock,
                                         [this](std::function<void()> handler) {
                                             ++activationObservers;
                                             // The handler is kept so that a test can play the
                                             // activation itself, and ending the subscription
                                             // clears it again. The counter is never lowered: it
                                             // tells how often an observer was registered, not how
                                             // many exist now.
                                             activate = handler;
                                             return core::Subscription([this] { activate = nullptr; });
                                         },
                                         hub);
    }
};

TEST_F(PermissionManagerTest, StartsFromOneQueryAndPostsEachChangeOnce) {
    trust->status = {true, {}};
    auto manager = makeManager();
    EXPECT_TRUE(manager->isAccessibilityGranted());
    EXPECT_EQ(trust->queries, 1);

    manager->checkStatus();
    EXPECT_TRUE(posted.empty()) << "an unchanged answer is not announced";
    trust->status = {false, "accessibility (AT-SPI) is off for this session"};
    manager->checkStatus();
    manager->checkStatus();
    trust->status = {true, {}};
    manager->checkStatus();
    // Starting from granted, the answers are true, false, false, true: two differ from the one
    // before, which gives two posts.
    EXPECT_EQ(posted, (std::vector<bool>{false, true}));
}

// Keeps the notices of the permissions category and drops all other records. Both methods take the
// same mutex, so a record from another thread cannot collide with take.
class NoticeSink final : public core::LogSink {
public:
    void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex_);
        if (category == "permissions" && level == core::LogLevel::notice) notices_.push_back(message);
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        // The list is handed over and left empty, so each expectation covers just the notices
        // since the previous take.
        return std::exchange(notices_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

// The tray watched nothing while AT-SPI was off, and nothing said why.
TEST_F(PermissionManagerTest, TheLogSaysWhyNothingIsWatchedAtStartAndOnEachChange) {
    auto sink = std::make_shared<NoticeSink>();
    // The sink has to be in place before the manager is made, because the first notice is logged
    // during creation.
    core::Log::addSink(sink);
    using Notices = std::vector<std::string>;

    trust->status = {false, "accessibility (AT-SPI) is off for this session", "Switch it on"};
    auto manager = makeManager();
    EXPECT_EQ(sink->take(), Notices{"Selections are not watched: accessibility (AT-SPI) is off for this session. "
                                    "Switch it on"});
    manager->checkStatus();
    EXPECT_EQ(sink->take(), Notices{}) << "an unchanged state is not repeated";

    trust->status = {true, {}, {}};
    manager->checkStatus();
    manager->checkStatus();
    EXPECT_EQ(sink->take(), Notices{"Accessibility is on: selections are watched"});

    trust->status = {false, "the X server lacks the extensions RECORD", "Use Xorg"};
    manager->checkStatus();
    trust->status = {false, "accessibility (AT-SPI) is off for this session", ""};
    manager->checkStatus();
    // Two checks lie between this take and the last one. With an empty third field the notice ends
    // after the reason, without the full stop and space that otherwise lead to the advice.
    EXPECT_EQ(sink->take(), (Notices{"Selections are not watched: the X server lacks the extensions RECORD. Use Xorg",
                                     "Selections are not watched: accessibility (AT-SPI) is off for this session"}))
        << "a new reason while still missing is told too";

    trust->status = {true, {}, {}};
    auto granted = makeManager();
    EXPECT_EQ(sink->take(), Notices{}) << "nothing to say when granted from the start";
    // Sinks belong to the process-wide log, not to the fixture, so this one would go on collecting
    // in later tests of the same process.
    core::Log::removeAllSinks();
}

TEST_F(PermissionManagerTest, WaylandIsNeverGrantedAndSaysWhy) {
    // No real session is involved: the fake's refusal stands for it, and the test checks that the
    // reason comes through unchanged.
    trust->status = {false, "unsupported session"};
    auto manager = makeManager();
    EXPECT_FALSE(manager->isAccessibilityGranted());
    EXPECT_EQ(manager->reason(), "unsupported session");
}

TEST_F(PermissionManagerTest, BackgroundDetectionPollsEveryFiveSecondsAndOnActivation) {
    auto manager = makeManager();
    manager->setBackgroundDetection(true);
    manager->setBackgroundDetection(true);
    EXPECT_EQ(activationObservers, 1) << "a second enable adds no second observer";
    EXPECT_EQ(clock->pendingTimers(), 1u);

    clock->advance(4900ms);
    // The one query is from creation. At 4.9 seconds the poll is not yet due; the next 100 ms
    // complete the five seconds and bring the second.
    EXPECT_EQ(trust->queries, 1);
    trust->status = {true, {}};
    clock->advance(100ms);
    EXPECT_EQ(trust->queries, 2);
    EXPECT_EQ(posted, std::vector<bool>{true});

    trust->status = {false, "x"};
    ASSERT_TRUE(activate);
    activate();
    // Draining runs whatever check the activation handler has put on the main queue before posted
    // is read.
    mainQueue.drain();
    EXPECT_EQ(posted, (std::vector<bool>{true, false}));

    manager->setBackgroundDetection(false);
    EXPECT_EQ(clock->pendingTimers(), 0u);
    EXPECT_FALSE(activate) << "the observer is removed";
    manager->setBackgroundDetection(true);
    EXPECT_EQ(activationObservers, 2) << "enabling again registers a fresh observer";
}

// A session that reports its changes is asked only when it does: no timer runs in the background.
TEST_F(PermissionManagerTest, BackgroundDetectionFollowsTheSessionsReportsInsteadOfPolling) {
    trust->reportsChanges = true;
    auto manager = makeManager();
    manager->setBackgroundDetection(true);
    EXPECT_TRUE(manager->isWatchingChanges());
    EXPECT_FALSE(manager->isPollingInBackground());
    EXPECT_EQ(clock->pendingTimers(), 0u);
    // Switched on before the watch began: no report will come, so the watch asks once.
    trust->status = {true, {}};
    mainQueue.drain();
    // One query at creation and one from the start of the watch. The status was switched after the
    // watch was set up, so the posted true shows that this query ran during the drain.
    EXPECT_EQ(trust->queries, 2);
    EXPECT_EQ(posted, std::vector<bool>{true});
    clock->advance(60s);
    EXPECT_EQ(trust->queries, 2) << "no report, no question";

    ASSERT_TRUE(trust->onChange);
    trust->onChange();
    mainQueue.drain();
    EXPECT_EQ(trust->queries, 3);
    EXPECT_EQ(posted, std::vector<bool>{true}) << "an unchanged answer is not posted again";

    // A request still polls fast while it is pending, and only then.
    manager->requestAccessibilityPermission(false);
    EXPECT_TRUE(manager->isPollingFast());
    // The clock is moved by the manager's own constant, so the test holds if that length changes.
    // No background timer exists in this mode, so none may be left once the request's polling is
    // over.
    clock->advance(PermissionManager::requestFollowUp);
    EXPECT_FALSE(manager->isPollingFast());
    EXPECT_EQ(clock->pendingTimers(), 0u);

    manager->setBackgroundDetection(false);
    EXPECT_FALSE(manager->isWatchingChanges());
    EXPECT_FALSE(trust->onChange) << "the watch is ended";
}

TEST_F(PermissionManagerTest, FastPollingRunsExactlyWhileATokenIsHeld) {
    auto manager = makeManager();
    auto first = manager->beginMonitoring();
    EXPECT_EQ(trust->queries, 2) << "beginning checks at once";
    auto second = manager->beginMonitoring();
    EXPECT_TRUE(manager->isPollingFast());
    clock->advance(1000ms);
    // One query at creation, one from the first begin, and three more from the second begin and
    // one second of fast polling together.
    EXPECT_EQ(trust->queries, 5);

    first->end();
    // Ending a token twice must count once, and an unknown token must be ignored; otherwise the
    // second watcher would lose its polling here.
    first->end();
    manager->endMonitoring("not-a-token");
    EXPECT_TRUE(manager->isPollingFast()) << "one watcher left";
    second->end();
    EXPECT_FALSE(manager->isPollingFast());
    const auto queries = trust->queries;
    // Background detection was never switched on, so after the last token nothing may query,
    // however far the clock moves.
    clock->advance(5000ms);
    EXPECT_EQ(trust->queries, queries);
}

TEST_F(PermissionManagerTest, ReleasingATokenUnregistersItOnTheMainQueue) {
    auto manager = makeManager();
    auto token = manager->beginMonitoring();
    token.reset();
    EXPECT_TRUE(manager->isPollingFast()) << "the release reaches the manager through the main queue";
    mainQueue.drain();
    EXPECT_FALSE(manager->isPollingFast());

    auto ended = manager->beginMonitoring();
    ended->end();
    auto another = manager->beginMonitoring();
    // Another token is held at this point, so a release that was counted a second time would show
    // up as polling that stops.
    ended.reset();
    mainQueue.drain();
    EXPECT_TRUE(manager->isPollingFast()) << "an ended token's release unregisters nothing more";
}

TEST_F(PermissionManagerTest, LeaseHoldsOneTokenAtATime) {
    auto manager = makeManager();
    app::AccessibilityMonitoringLease lease(manager);
    // Ending a lease that holds nothing is allowed and must not disturb the begin that follows.
    lease.end();
    lease.begin();
    lease.begin();
    EXPECT_EQ(trust->queries, 2) << "a second begin takes no second token";
    EXPECT_TRUE(manager->isPollingFast());
    lease.end();
    EXPECT_FALSE(manager->isPollingFast());
}

TEST_F(PermissionManagerTest, ARequestKeepsFastPollingFor120SecondsFromTheLastRequest) {
    auto manager = makeManager();
    EXPECT_EQ(manager->requestAccessibilityPermission(true), "switched on");
    EXPECT_EQ(trust->requests, 1);
    EXPECT_TRUE(manager->isPollingFast());

    clock->advance(60s);
    trust->status = {true, {}};
    manager->requestAccessibilityPermission(false);
    EXPECT_EQ(posted, std::vector<bool>{true}) << "the state is checked right after the request";
    // This is 179 seconds after the first request but 119 after the second. The first one's limit
    // of 120 seconds passed on the way, and the last second below completes the second one's.
    clock->advance(119s);
    EXPECT_TRUE(manager->isPollingFast()) << "the first request's timer was cancelled";
    clock->advance(1s);
    EXPECT_FALSE(manager->isPollingFast());
}

TEST_F(PermissionManagerTest, TokensOutlivingTheManagerDoNothing) {
    auto manager = makeManager();
    auto token = manager->beginMonitoring();
    manager.reset();
    token->end();
    token.reset();
    // Nothing was left to run, so neither end nor the release queued work for a manager that is
    // gone.
    EXPECT_EQ(mainQueue.drain(), 0u);
}

}  // namespace
