// What the popup spends on pointer motion while it shows: 10,000 recorded motion events through
// the input monitors' conversion to logical pixels, the bar's and sub-bar's hover update and the
// dismissal rules, against 10,000 empty posts to the main queue drained in the same run (the goal
// is at most twice the second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputMonitors.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelController.hpp"
#include "Support/ManualClock.hpp"

namespace {

constexpr int eventsPerRun = 10'000;

class BenchAction final : public core::Action {
public:
    explicit BenchAction(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return core::ActionChrome(core::ActionChrome::Fields{}); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Text{id_}; }

private:
    std::string id_;
};

/// The session's input hub as the main thread sees it when motion arrives: the hub's motion job
/// takes the latest event from its slot under the slot's lock and calls each running sink that
/// still asks for motion, which it holds (not a weak reference). Left out: the main queue's hop
/// itself (what the reference measures) and the recording thread's share (filling the slot and
/// the list of sinks it names).
class MotionHub final : public app::InputHub {
public:
    void record(const gleaner::GestureEvent& event) { slot_.event = event; }

    /// The motion job's body.
    void deliverLatest() {
        gleaner::GestureEvent latest;
        {
            std::lock_guard lock(slot_.mutex);
            slot_.taken = true;
            latest = slot_.event;
        }
        for (const auto& entry : entries_) {
            if (entry->live && wantsMotion(entry->motion, latest.state)) entry->handler(latest);
        }
    }

    std::shared_ptr<Sink> makeSink(Needs needs) override { return std::make_shared<HubSink>(*this, needs); }

private:
    static bool wantsMotion(Motion motion, std::uint32_t state) {
        constexpr std::uint32_t leftButtonDown = 1u << 8;  // X11's Button1Mask
        return motion == Motion::always || (motion == Motion::whileLeftButtonDown && (state & leftButtonDown));
    }
    struct Entry {
        std::atomic<Motion> motion{Motion::none};
        gleaner::GestureEventSource::Sink handler;
        std::atomic<bool> live{true};
    };
    struct Slot {
        std::mutex mutex;
        gleaner::GestureEvent event;
        bool taken = false;
    };
    class HubSink final : public Sink {
    public:
        HubSink(MotionHub& hub, Needs needs) : hub_(hub), needs_(needs) {}
        ~HubSink() override { stop(); }
        bool start(gleaner::GestureEventSource::Sink handler) override {
            if (entry_) return true;
            entry_ = std::make_shared<Entry>();
            entry_->motion = needs_.motion;
            entry_->handler = std::move(handler);
            hub_.entries_.push_back(entry_);
            return true;
        }
        void stop() override {
            if (!entry_) return;
            entry_->live = false;
            std::erase(hub_.entries_, entry_);
            entry_.reset();
        }
        void setNeeds(Needs needs) override {
            needs_ = needs;
            if (entry_) entry_->motion = needs.motion;
        }
        Needs needs() const override { return needs_; }

    private:
        MotionHub& hub_;
        Needs needs_;
        std::shared_ptr<Entry> entry_;
    };

    Slot slot_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

void BM_MotionThroughPopup(benchmark::State& state) {
    core::ScopedMainQueue mainQueue;
    using namespace popuptest;
    auto clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    auto journal = makeJournal();
    auto bar = std::make_shared<FakeBarView>(journal);
    bar->size = core::Size{356, 101};
    auto screens = std::make_shared<FakeScreens>();
    auto actions = std::make_shared<FakeActionSource>();
    for (int i = 0; i < 8; ++i) actions->bar.push_back(std::make_shared<BenchAction>("a" + std::to_string(i)));
    MotionHub hub;
    FakeWorkspace workspace;
    app::PopupHoverState barHover;
    app::PopupHoverState subBarHover;
    auto subBar = std::make_shared<app::SubBarPanelController>(app::SubBarPanelController::Collaborators{
        std::make_shared<FakeSubBarPanel>(), nullptr, clock, screens, [] { return core::Point{}; }, &subBarHover});
    auto monitors = std::make_shared<app::PopupInputMonitors>(app::PopupInputMonitors::Collaborators{
        &hub, &workspace, [&] { return screens->screenSpace(); }, nullptr, nullptr, nullptr, &barHover, &subBarHover});
    FakePanel* panel = nullptr;
    app::PopupWindowController::Collaborators collaborators{settings, ai, clock,
                                                            [&] {
                                                                auto made = std::make_unique<FakePanel>(journal);
                                                                panel = made.get();
                                                                return made;
                                                            },
                                                            bar, screens, std::make_shared<FakeFocus>(journal), actions,
                                                            std::make_shared<FakePaletteRows>(journal)};
    collaborators.subBar = subBar;
    collaborators.monitors = monitors;
    collaborators.hoverState = &barHover;
    auto controller = std::make_shared<app::PopupWindowController>(std::move(collaborators));
    core::SelectionContext context;
    context.text = "hello";
    context.cursorPosition = {600, 300};
    controller->show(context, true);
    const auto frame = panel->frame();

    gleaner::GestureEvent event;
    event.kind = gleaner::GestureEvent::Kind::pointerMotion;
    for (auto _ : state) {
        // Real movement over the bar and its margin: every event publishes a new location.
        double dx = 0, dy = 0;
        for (int i = 0; i < eventsPerRun; ++i) {
            event.position = {frame.origin.x + 10 + dx, frame.origin.y + 20 + dy};
            hub.record(event);
            hub.deliverLatest();
            if (++dx == 300) dx = 0;
            if (++dy == 7) dy = 0;
        }
    }
    if (!panel->isVisible()) state.SkipWithError("the bar hid while the pointer moved over it");
    state.SetItemsProcessed(state.iterations() * eventsPerRun);
}
BENCHMARK(BM_MotionThroughPopup)->Unit(benchmark::kMicrosecond);

void BM_EmptyMainQueuePosts(benchmark::State& state) {
    core::ScopedMainQueue mainQueue;
    for (auto _ : state) {
        for (int i = 0; i < eventsPerRun; ++i) core::MainQueue::post([] {});
        mainQueue.drain();
    }
    state.SetItemsProcessed(state.iterations() * eventsPerRun);
}
BENCHMARK(BM_EmptyMainQueuePosts)->Unit(benchmark::kMicrosecond);

}  // namespace
