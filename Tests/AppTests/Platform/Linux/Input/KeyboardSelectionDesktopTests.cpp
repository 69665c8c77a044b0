// Keyboard selections in a real GTK entry, read as the application reads them: the key feed,
// the front window's application, the retrieval over AT-SPI and PRIMARY.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/MainQueue.hpp"
#include "Gleaner/SelectionBridge.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Selection/SelectionMonitor.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/ManualClock.hpp"
#include "Support/X11PrimaryReader.hpp"
#include "AppTests/Support/SyntheticInput.hpp"
// Xlib last: its macros (Status, Bool, None) would rename what comes after.
#include <X11/keysym.h>
#undef Status
#undef Bool

namespace {

using namespace std::chrono_literals;
using testsupport::DesktopSession;

/// The monitor's feed, counting the key presses it passed on (main thread).
class CountingSource final : public gleaner::GestureEventSource {
public:
    explicit CountingSource(std::shared_ptr<gleaner::GestureEventSource> inner) : inner_(std::move(inner)) {}
    // Wraps the caller's sink rather than adding a second one: the press is counted first, then
    // the same event goes on unchanged. Once a count shows here, that event is being or has been
    // handed to the monitor. The wrapper holds `this`, so this object must outlive the inner
    // source's deliveries.
    bool start(Sink sink) override {
        return inner_->start([this, sink = std::move(sink)](const gleaner::GestureEvent& event) {
            if (event.kind == gleaner::GestureEvent::Kind::keyPress) ++presses[event.keysym];
            sink(event);
        });
    }
    void stop() override { inner_->stop(); }
    // Presses by keysym, never reset. Looking up a keysym not yet seen inserts it with 0, so the
    // test can read a count before the first press.
    std::map<std::uint32_t, int> presses;

private:
    std::shared_ptr<gleaner::GestureEventSource> inner_;
};

// A desktop with a window manager, which the front window's lookup needs, and with accessibility,
// without which SetUp fails. The services are created in SetUp, once the session is known to be
// ready.
class KeyboardSelectionDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        services = app::LinuxSelectionServices::create();
        ASSERT_TRUE(services.atspi && services.atspi->isAvailable());
        ASSERT_TRUE(services.primary && services.front);
        settings.set(core::SettingKeys::isMouseHoldEnabled(), false);
    }

    // Key events and handoffs arrive as main queue jobs, and no event loop runs here: a plain wait
    // would never see them. The queue is therefore drained before each check. Returns false if the
    // condition still fails after 30 seconds.
    bool pumpUntil(const std::function<bool()>& condition) {
        return DesktopSession::waitFor(
            [&] {
                mainQueue.drain();
                return condition();
            },
            30s);
    }

    core::ScopedMainQueue mainQueue;
    DesktopSession session{{.windowManager = true, .accessibility = true}};
    app::LinuxSelectionServices services;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
};

TEST_F(KeyboardSelectionDesktopTest, ShiftArrowSelectionsHandOnTheExactTextFromTheFreshPrimary) {
    session.spawn({VELLOQ_GTK_FIXTURE}, {"NO_AT_BRIDGE=0"});
    // Synthetic keys go to whichever window has the focus, so none may be sent before the fixture
    // is the active one.
    ASSERT_TRUE(DesktopSession::waitFor([&] { return session.activeWindowTitle() == "Velloq GTK Fixture"; }, 20s)) << session.activeWindowTitle();

    const gleaner::SelectionRetrievalCoordinator coordinator(gleaner::SelectionConfiguration::defaultConfiguration(),
                                                             services.retrievalServices());
    // Guards `strategies`, which the reader may fill from another thread. Both are declared before
    // the monitor, whose reader refers to them, and so are destroyed after it.
    std::mutex mutex;
    std::vector<std::optional<gleaner::SelectionStrategy>> strategies;  // of each read
    app::XRecordInputHub hub;
    auto source = std::make_shared<CountingSource>(hub.makeMonitorSink());
    // The debounce runs on a clock the test moves, once the entry and the monitor have both
    // seen every key: the read then always finds the finished selection.
    auto clock = std::make_shared<testsupport::ManualClock>();
    auto monitor = app::SelectionMonitor::create(
        {.settings = settings,
         .clock = clock,
         .events = source,
         .reader = [&](const app::SelectionMonitor::ReadRequest& request) {
             auto details = gleaner::SelectionBridge::retrieveDetails(
                 coordinator, request.app, request.policy, request.cursor, request.isSelectAll,
                 request.allowCopyFallback, request.requireCopyEvidence, request.gestureTime, request.gesture,
                 request.lastInputTime);
             // Taken only for the push, so the slow retrieval above never runs under the lock.
             const std::scoped_lock lock(mutex);
             strategies.push_back(details.strategy);
             return details;
         }});
    monitor->frontmostAppProvider = [front = services.front] { return front->frontmost(); };
    monitor->policyResolver = [](const auto&) { return core::AppPolicyContext{}; };
    std::vector<std::string> handoffs;
    monitor->setOnSelection([&](const core::SelectionContext& context, std::optional<bool>) {
        handoffs.push_back(context.text);
    });
    monitor->start();
    ASSERT_TRUE(monitor->isRunning()) << hub.error();

    apptest::SyntheticInput input;
    ASSERT_TRUE(input.ok());
    testsupport::X11PrimaryReader primary;
    // The entry holds "gamma velloq delta".
    struct Case {
        const char* name;
        KeySym from;
        KeySym direction;
        int steps;
        std::string expected;
    };
    // Both words at the ends of the text have five letters, so five steps from either edge select
    // exactly one word.
    const Case cases[] = {
        {"Shift+Right from the start", XK_Home, XK_Right, 5, "gamma"},
        {"Shift+Left from the end", XK_End, XK_Left, 5, "delta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = handoffs.size();
        // Counts run on across the cases, so each measures from its own start: the first waits for
        // 0 + 5 arrow presses, the second for 5 + 5.
        const int directionBefore = source->presses[XK_Left] + source->presses[XK_Right];
        // Sent without Shift: it drops the previous case's selection and puts the caret at the
        // edge from which the steps extend.
        input.chord({c.from});
        input.key(XK_Shift_L, true);
        for (int i = 0; i < c.steps; ++i) input.chord({c.direction});
        input.key(XK_Shift_L, false);
        // Both must hold before the clock moves: the monitor has been passed each arrow press, and
        // PRIMARY holds the whole word, not a part such as "gam". The count is compared for
        // equality, so one press too many ends in a timeout.
        ASSERT_TRUE(pumpUntil([&] {
            return source->presses[XK_Left] + source->presses[XK_Right] == directionBefore + c.steps &&
                   primary.read() == std::optional(c.expected);
        })) << "PRIMARY: " << primary.read().value_or("(none)");
        clock->advance(core::Constants::keyboardSelectionDebounceInterval);
        ASSERT_TRUE(pumpUntil([&] { return handoffs.size() > before; }));
        // Five steps make one handoff, not one per key.
        EXPECT_EQ(handoffs.size(), before + 1);
        EXPECT_EQ(handoffs.back(), c.expected);
        // The handed-on text came from a read that had already recorded its strategy, so the last
        // entry belongs to this case.
        const std::scoped_lock lock(mutex);
        // The entry took PRIMARY at the last key: read before any accessibility lookup.
        EXPECT_EQ(strategies.back(), std::optional(gleaner::SelectionStrategy::primarySelection));
    }
    monitor->stop();
}

}  // namespace
