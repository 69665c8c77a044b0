// What the popup spends on pointer motion while it shows: 10,000 recorded motion events through
// the input monitors' conversion to logical pixels, the bar's and sub-bar's hover update and the
// dismissal rules, against 10,000 empty posts to the main queue drained in the same run (the goal
// is at most twice the second).
#include <benchmark/benchmark.h>

#include <memory>

#include "AppTests/UI/Popup/Support/HoverFakes.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupInputMonitors.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarHoverState.hpp"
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

void BM_MotionThroughPopup(benchmark::State& state) {
    core::ScopedMainQueue mainQueue;
    using namespace popuptest;
    auto clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    auto journal = makeJournal();
    auto bar = std::make_shared<FakeBarView>(journal);
    bar->size = core::Size{356, 101};
    auto screens = std::make_shared<FakeScreens>();
    auto actions = std::make_shared<FakeActionSource>();
    for (int i = 0; i < 8; ++i) actions->bar.push_back(std::make_shared<BenchAction>("a" + std::to_string(i)));
    FakeInputHub hub;
    FakeWorkspace workspace;
    app::PopupHoverState barHover;
    app::SubBarHoverState subBarHover;
    auto subBar = std::make_shared<app::SubBarPanelController>(app::SubBarPanelController::Collaborators{
        std::make_shared<FakeSubBarPanel>(), nullptr, clock, screens, [] { return core::Point{}; }, &subBarHover});
    auto monitors = std::make_shared<app::PopupInputMonitors>(app::PopupInputMonitors::Collaborators{
        &hub, &workspace, [&] { return screens->screenSpace(); }, nullptr, nullptr, nullptr, &barHover, &subBarHover});
    FakePanel* panel = nullptr;
    app::PopupWindowController::Collaborators collaborators{settings, clock,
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
        for (int i = 0; i < eventsPerRun; ++i) {
            // Real movement over the bar and its margin: every event publishes a new location.
            event.position = {frame.origin.x + 10 + (i % 300), frame.origin.y + 20 + (i % 7)};
            hub.send(event);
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
