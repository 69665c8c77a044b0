/*
 * Builds a popup controller whose surroundings are all under the test's control, and records what
 * it does with the result card. SetUp wires the fakes into the controller and subscribes to the
 * card state, so each payload lands in a list. A test then scripts the provider, starts a run and
 * calls play, which runs the waiting streams and drains the main queue. Fields that choose the
 * wiring must be set before SetUp; the others can be read or changed while the test goes on. With
 * real worker threads, TearDown joins them.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "AppTests/UI/Popup/Support/FakeStreamingProvider.hpp"
#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "Core/System/StandingWorkerLauncher.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace app {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the payload's own
// namespace.
inline void PrintTo(const ResultCardPayload& card, std::ostream* out) {
    *out << "{\"" << card.text << "\", error " << card.isError << ", \"" << card.title << "\", streaming "
         << card.isStreaming << ", original " << (card.original ? "\"" + *card.original + "\"" : "none") << ", refining "
         << card.isRefining << ", follow-up " << card.canFollowUp << "}";
}
}  // namespace app

namespace popuptest {

/// The popup controller with fakes for its ports, an AI service over in-memory settings with a
/// scripted provider, AI streams run on demand and every card payload recorded.
class CardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ai.setProviderOverride(provider);
        // The first values are positional and must keep the order in which Collaborators declares
        // its fields; the remaining ones are assigned by name below.
        PopupWindowController::Collaborators collaborators{
            settings,
            ai,
            clock,
            [this] {
                auto made = std::make_unique<FakePanel>(journal);
                // Taken before ownership passes to the caller. A later panel replaces the pointer,
                // and it dangles once its owner drops the panel.
                panel = made.get();
                return made;
            },
            bar,
            screens,
            focus,
            actions,
            rows,
            toast,
            nullptr,
            nullptr,
            monitors,
            nullptr,
            nullptr,
            {},
        };
        collaborators.aiToast = aiToast;
        collaborators.pointerLocation = [this] { return pointer; };
        collaborators.focusCardField = [this] {
            // Counts the request and reports success, as if the field had taken the focus.
            ++cardFocusRequests;
            return true;
        };
        collaborators.recordUsage = [this](const std::string& id) { usage.push_back(id); };
        // The controller gets only one of the two launchers, so with real workers the manual one
        // has no AI streams to run.
        if (realWorkers) {
            realThreads = std::make_shared<core::StandingWorkerLauncher>("Popup AI", "AI stream");
            collaborators.aiWorkers = realThreads;
        } else {
            collaborators.aiWorkers = workers;
        }
        collaborators.cardDelivery = delivery;
        collaborators.appearance = appearance;
        collaborators.subBar = subBar;
        controller = std::make_shared<PopupWindowController>(std::move(collaborators));
        // Only payloads are recorded: a card being cleared adds nothing, so cards keeps its last
        // entry after the card is gone.
        subscription = controller->modeStore().resultCard.subscribe([this](const auto& card) {
            if (card) cards.push_back(*card);
        });
    }

    /// With real workers the streams' threads are joined before the test's process ends, as the
    /// application joins its workers at exit: a thread still ending then can outlast the TLS
    /// library's clean-up at exit, which leaves that thread's state behind for the leak checker.
    void TearDown() override {
        if (!realWorkers) return;
        // The subscription ends first, then the controller, which was also handed the launcher,
        // and then the fixture's own reference. Only after that are the threads joined, for at
        // most ten seconds; a name left in the returned list fails the test.
        subscription.cancel();
        controller.reset();
        realThreads.reset();
        EXPECT_TRUE(core::Workers::shutdown(std::chrono::seconds(10)).empty()) << "an AI stream's thread never returned";
    }

    using PopupWindowController = app::PopupWindowController;

    core::SelectionContext selection(std::string text = "hello world", core::Point release = {600, 300}) {
        core::SelectionContext context;
        context.text = std::move(text);
        context.sourceApp.bundleIdentifier = "org.example.Editor";
        context.cursorPosition = release;
        return context;
    }

    /// Runs the waiting AI streams and then the main queue.
    void play() {
        // Streams go first so that what they post to the main queue is handled in the same call. A
        // stream started during the drain waits for the next play.
        workers->runAll();
        mainQueue.drain();
    }

    /// With real workers: every stream has returned.
    bool streamsReturned() const {
        // False without real workers. It compares counts, so two threads with one idle give false,
        // while no threads at all give true, even before the first stream has started.
        return realThreads && realThreads->threads().idleCount() == realThreads->threads().threadCount();
    }

    app::PopupModeStore& store() { return controller->modeStore(); }
    const std::optional<app::ResultCardPayload>& card() { return store().resultCard.get(); }

    // Notes which of the two routes a card's result took, in call order, and carries nothing out.
    struct CardDelivery final : app::CardEffectDelivery {
        void handleActionResult(const core::ActionResult&) override { calls.push_back("result"); }
        void handleEffect(const core::ActionResult&) override { calls.push_back("effect"); }
        std::vector<std::string> calls;
    };
    struct Appearance final : app::PopupAppearancePort {
        bool systemIsDark() const override { return dark; }
        void applyScheme(app::PopupPanelPort&, app::PopupColorScheme scheme) override { applied.push_back(scheme); }
        // Read on each query, so a test can switch the system's scheme while the popup is up.
        bool dark = false;
        std::vector<app::PopupColorScheme> applied;
    };

    /// Set before `SetUp`: AI streams run on threads of their own.
    bool realWorkers = false;
    // Declared ahead of the objects that may post to it, so it is destroyed after them.
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager ai{settings};
    std::shared_ptr<FakeStreamingProvider> provider = std::make_shared<FakeStreamingProvider>();
    std::shared_ptr<testsupport::ManualWorkerLauncher> workers = std::make_shared<testsupport::ManualWorkerLauncher>();
    /// The AI streams' threads when `realWorkers`.
    std::shared_ptr<core::StandingWorkerLauncher> realThreads;
    // Shared by the panel, bar, focus, rows, toast and monitor fakes. It must stay declared before
    // them, as their initialisers take it.
    Journal journal = makeJournal();
    std::shared_ptr<FakeBarView> bar = std::make_shared<FakeBarView>(journal);
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeFocus> focus = std::make_shared<FakeFocus>(journal);
    std::shared_ptr<FakeActionSource> actions = std::make_shared<FakeActionSource>();
    std::shared_ptr<FakePaletteRows> rows = std::make_shared<FakePaletteRows>(journal);
    std::shared_ptr<FakeToast> toast = std::make_shared<FakeToast>(journal);
    std::shared_ptr<FakeMonitors> monitors = std::make_shared<FakeMonitors>(journal);
    std::shared_ptr<FakeAIToast> aiToast = std::make_shared<FakeAIToast>();
    std::shared_ptr<CardDelivery> delivery = std::make_shared<CardDelivery>();
    std::shared_ptr<Appearance> appearance = std::make_shared<Appearance>();
    /// Set before `SetUp`; none: the popup has no sub-bar.
    std::shared_ptr<app::PopupSubBarControlling> subBar;
    // The controller reads this through a callback, so a test moves the pointer by assigning to
    // it.
    core::Point pointer{0, 0};
    int cardFocusRequests = 0;
    std::vector<std::string> usage;
    std::shared_ptr<PopupWindowController> controller;
    // Not owned, and null until the controller first asks for a panel.
    FakePanel* panel = nullptr;
    std::vector<app::ResultCardPayload> cards;
    // Declared last and so destroyed first, before the list its callback fills and the controller
    // whose store it watches.
    core::Subscription subscription;
};

}  // namespace popuptest
