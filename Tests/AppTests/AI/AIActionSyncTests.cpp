/*
 * Tests how the registered AI actions follow the preset list of an `AIServiceManager`. The fixture
 * builds a real coordinator and manager over one shared settings store; each test then creates the
 * synchroniser, changes the presets and drains the main queue before looking at the coordinator's
 * actions. The drain is essential, since preset changes reach the registry one queue turn after
 * the write. Together the tests separate updates in place from full replacement, and check whose
 * announcements count and what remains after the synchroniser is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"
#include "QuorinAction/AI/AIAction.hpp"
#include "QuorinAction/AI/AIActionSync.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "Support/FakeProcessRunner.hpp"

namespace {

using app::AIActionPreset;
using app::AIServiceManager;
using Ids = std::vector<std::string>;

// Stands in for extension loading: the hooks are dropped and loading completes at once, so no
// extension adds actions to those the tests count.
class NoSyncExtensions final : public core::ExtensionManaging {
public:
    void setOnRegister(RegisterHook) override {}
    void setOnUnregister(UnregisterHook) override {}
    void loadExtensions(const std::filesystem::path&, std::function<void()> completion) override {
        if (completion) completion();
    }
};

class AIActionSyncTest : public testing::Test {
protected:
    testsupport::CatalogEnvironment environment;
    // Refers to the environment's store, so `environment` has to be declared first; the members
    // below in turn take references to this one.
    core::SettingsStore& store = environment.store;
    core::ActionRegistry registry{store, testsupport::kCustomIcons, [](const core::Action&) { return false; }};
    core::RuleEngine ruleEngine;
    NoSyncExtensions extensions;
    core::ActionCustomizationManager customizations{store, testsupport::kCustomIcons};
    testsupport::FakeProcessRunner runner;
    std::shared_ptr<const core::CustomActionServices> services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{runner, core::SystemPaths::under("/nonexistent/home")});
    core::ActionBindingStore bindings{store};
    core::ActionCoordinator coordinator{registry,  ruleEngine, extensions,
                                        store,     customizations, bindings,
                                        services,  [](core::SettingsStore&, const auto&) {
                                            return core::ActionList{testsupport::builtinAction("builtin.copy")};
                                        }};
    AIServiceManager manager{store};
    core::ActionContext context{};

    void SetUp() override {
        manager.setPresets({{"a", "A", "pa", true}, {"b", "B", "pb", true}, {"c", "C", "pc", false}});
        // Runs whatever the write above queued, so that no leftover work reaches a synchroniser
        // the test creates afterwards.
        environment.queue->drain();
        // An action that is no AI preset, which lets the tests see that synchronising leaves its
        // neighbours in place.
        coordinator.registerAction(testsupport::builtinAction("builtin.copy"));
    }

    std::vector<std::shared_ptr<const core::Action>> aiActions() const {
        std::vector<std::shared_ptr<const core::Action>> found;
        for (const auto& action : coordinator.actions()) {
            if (core::ActionIdentity::isAIPreset(*action)) found.push_back(action);
        }
        return found;
    }
    Ids aiIDs() const {
        Ids ids;
        for (const auto& action : aiActions()) ids.push_back(action->id());
        return ids;
    }
    // Answers null when no action has the id; tests that dereference the result directly rely on
    // the id being registered.
    std::shared_ptr<const core::Action> find(const std::string& id) const {
        for (const auto& action : coordinator.actions())
            if (action->id() == id) return action;
        return nullptr;
    }
};

TEST_F(AIActionSyncTest, CreationRegistersThePresetsAndTheToolsEntry) {
    const auto sync = app::AIActionSync::make(coordinator, manager);
    // No drain is needed here, because creation registers at once. Preset "c" is switched off yet
    // still registered: being disabled affects `isEnabled`, not membership.
    EXPECT_EQ(aiIDs(), (Ids{"ai.preset.a", "ai.preset.b", "ai.preset.c"}));
    EXPECT_EQ(sync->registeredOrder(), aiIDs());
    const auto tools = find("builtin.aiTools");
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->title(), "AI Tools");
    EXPECT_TRUE(tools->chrome().launchesAI());
    EXPECT_EQ(tools->icon(), core::ActionIcon::symbol("sparkle"));

    const auto a = find("ai.preset.a");
    EXPECT_EQ(a->title(), "A");
    EXPECT_EQ(a->icon(), core::ActionIcon::text("A"));
    EXPECT_EQ(a->chrome(), core::ActionChrome({.source = core::ActionChrome::Source::ai()}));
    EXPECT_TRUE(a->isEnabled(context));
    EXPECT_FALSE(find("ai.preset.c")->isEnabled(context));
    EXPECT_TRUE(std::holds_alternative<core::result::Success>(a->perform(context)));

    // AI switched off: every preset action and the tools entry.
    manager.setAIEnabled(false);
    // These are the same objects fetched before the switch, and no drain comes between, so the
    // enabled state has to be worked out at each call and not stored at registration.
    EXPECT_FALSE(a->isEnabled(context));
    EXPECT_FALSE(tools->isEnabled(context));
}

TEST_F(AIActionSyncTest, SameIdsInTheSameOrderUpdateInPlace) {
    const auto sync = app::AIActionSync::make(coordinator, manager);
    const auto before = coordinator.actions();
    // The index of the action with this id, or the list's size when there is none.
    const auto position = [&](const core::ActionList& list, const std::string& id) {
        return std::find_if(list.begin(), list.end(), [&](const auto& x) { return x->id() == id; }) - list.begin();
    };

    auto presets = manager.presets();
    // Title and enabled flag change while ids and order stay a, b, c, which is the condition for
    // updating in place.
    presets[1].title = "Renamed";
    presets[0].isEnabled = false;
    manager.setPresets(presets);
    // Not inside the write: one main-queue turn later.
    EXPECT_EQ(find("ai.preset.b")->title(), "B");
    environment.queue->drain();
    EXPECT_EQ(find("ai.preset.b")->title(), "Renamed");
    EXPECT_FALSE(find("ai.preset.a")->isEnabled(context));
    for (const char* id : {"ai.preset.a", "ai.preset.b", "ai.preset.c", "builtin.copy", "builtin.aiTools"}) {
        EXPECT_EQ(position(coordinator.actions(), id), position(before, id)) << id;
    }
    // The icon is made from the title, so a rename has to refresh it too.
    EXPECT_EQ(find("ai.preset.b")->icon(), core::ActionIcon::text("Renamed"));

    // An unchanged list is announced but changes nothing.
    const auto unchanged = coordinator.actions();
    manager.setPresets(manager.presets());
    environment.queue->drain();
    EXPECT_EQ(coordinator.actions(), unchanged);
}

TEST_F(AIActionSyncTest, AnyOtherChangeReplacesThemAll) {
    const auto sync = app::AIActionSync::make(coordinator, manager);
    // Holding the old action keeps its address from being reused, so the pointer comparison below
    // proves that a new object was made.
    const auto oldB = find("ai.preset.b");

    // Moves the last preset to the front: a, b, c becomes c, a, b. The same ids in another order
    // already count as a different list.
    manager.movePreset("c", 0);
    environment.queue->drain();
    EXPECT_EQ(sync->registeredOrder(), (Ids{"ai.preset.c", "ai.preset.a", "ai.preset.b"}));
    EXPECT_NE(find("ai.preset.b"), oldB);  // a new action, not the old one moved

    manager.addCustomPreset("New", "prompt");
    environment.queue->drain();
    // The three presets from the set-up plus the new one.
    EXPECT_EQ(aiIDs().size(), 4u);

    manager.setPresets({});
    environment.queue->drain();
    EXPECT_TRUE(aiIDs().empty());
    // The tools entry stays, offering the first default preset, which is not in the list.
    const auto tools = std::dynamic_pointer_cast<const core::SubActionProviding>(find("builtin.aiTools"));
    ASSERT_TRUE(tools);
    const auto subActions = tools->subActions(coordinator.actions());
    ASSERT_EQ(subActions.size(), 1u);
    EXPECT_EQ(subActions[0]->id(), "ai.preset.proofread");
    EXPECT_EQ(subActions[0]->icon(), core::ActionIcon::text("Proofread"));
    // The fallback entry is listed but stays disabled, as its id matches no preset in the now
    // empty list.
    EXPECT_FALSE(subActions[0]->isEnabled(context));
}

TEST_F(AIActionSyncTest, OnlyThisManagersAnnouncementsAreFollowed) {
    const auto sync = app::AIActionSync::make(coordinator, manager);
    // Changes the stored list without leading to a synchronisation by itself, so the registered
    // ids reveal exactly which announcement is acted on.
    manager.setActionPresetsJSON(R"([{"id":"z","title":"Z","prompt":"p","isEnabled":true}])");
    // Shares the store with `manager`, so only the sender's address tells the two apart.
    const AIServiceManager other{store};
    AIServiceManager::presetsDidChange().send(&other);
    AIServiceManager::presetsDidChange().send(nullptr);
    environment.queue->drain();
    EXPECT_EQ(aiIDs(), (Ids{"ai.preset.a", "ai.preset.b", "ai.preset.c"}));

    // The same announcement from the followed manager makes the pending change visible: "z"
    // replaces all three.
    AIServiceManager::presetsDidChange().send(&manager);
    environment.queue->drain();
    EXPECT_EQ(aiIDs(), Ids{"ai.preset.z"});
}

TEST_F(AIActionSyncTest, AnAnnouncementAfterTheSynchroniserIsGoneDoesNothing) {
    auto sync = app::AIActionSync::make(coordinator, manager);
    manager.setPresets({{"x", "X", "p", true}});
    // Destroyed between the write and the drain, so the queued work runs without its synchroniser.
    // The old actions stay registered, which shows that destruction does not unregister them.
    sync.reset();
    environment.queue->drain();
    EXPECT_EQ(aiIDs(), (Ids{"ai.preset.a", "ai.preset.b", "ai.preset.c"}));
}

// A title that is set wins even for a built-in preset id; an empty one falls back to the default
// title, and an id without a default is shown as it stands.
TEST(AIActionIcons, TitleThenDefaultTitleThenId) {
    EXPECT_EQ(app::AIAction::iconForPreset("proofread", "Mine"), core::ActionIcon::text("Mine"));
    EXPECT_EQ(app::AIAction::iconForPreset("fix_code", ""), core::ActionIcon::text("Fix Code"));
    EXPECT_EQ(app::AIAction::iconForPreset("custom_1234ABCD", ""), core::ActionIcon::text("custom_1234ABCD"));
}

}  // namespace
