// The start-up load of the action catalogue, over Core's real registry, coordinator and
// extension manager and a home folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/ContextualActionClassifier.hpp"
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "AppTests/Support/InertStatusMenu.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"
#include "CoreTests/Extensions/ExtensionLoadingSupport.hpp"
#include "CoreTests/Trust/PackageTreeSupport.hpp"
#include "QuorinAction/Catalogue/ActionCatalogue.hpp"
#include "QuorinAction/Extensions/DefaultActionFactory.hpp"
#include "QuorinAction/UI/Controllers/StatusMenu.hpp"
#include "Support/ManualClock.hpp"
#include "Support/FakeProcessRunner.hpp"
#include "AppTests/Support/StoredCustomActions.hpp"

namespace {

using Ids = std::vector<std::string>;

// Real Core objects over a test environment and a temporary home. The order of the members
// matters, since they are initialised as declared: paths needs home, the registry needs the store
// and paths, and the extension manager needs integrity. Destruction runs backwards, so the store
// outlives the objects built on it.
class ActionCatalogueTest : public testing::Test {
protected:
    testsupport::CatalogEnvironment environment;
    testsupport::TempTree home;
    core::SystemPaths paths = core::SystemPaths::under(home.root());
    core::ActionRegistry registry{environment.store, paths.customIconsDirectory,
                                  core::ContextualActionClassifier::isContextual};
    core::RuleEngine rules;
    core::ExtensionIntegrity integrity;
    core::ExtensionManager extensions{integrity};
    core::ActionCustomizationManager customizations{environment.store, paths.customIconsDirectory};
    core::ActionBindingStore bindings{environment.store};
    testsupport::FakeProcessRunner runner;

    // Filled by position, so the order must follow the struct's members. makeBuiltins is left at
    // its default here; the tray test sets it on its own copy.
    app::ActionCatalogue::Collaborators collaborators() {
        return {environment.store, paths, registry, rules, extensions, customizations, bindings, runner};
    }

    // Writes the whole custom actions setting, so a second call would replace the first action
    // rather than add to it. The load test calls it before it builds the catalogue.
    void storeCustomAction(const std::string& id) {
        environment.store.set(core::SettingKeys::customActions(), core::Data{apptest::storedCustomActions(id)});
    }

    // load returns before the work is finished, so this drains the environment until the callback
    // has run. It must not return earlier: the callback writes to a local variable of this method.
    void loadAndWait(app::ActionCatalogue& catalogue) {
        bool loaded = false;
        catalogue.load([&] { loaded = true; });
        testsupport::drainUntil(environment.installed, [&] { return loaded; });
    }
};

TEST_F(ActionCatalogueTest, LoadsBuiltInsPackagesAndCustomActionsInCatalogueOrder) {
    // The folder is named "pkg" but the manifest says "com.example.pkg"; the action is looked up
    // below by the manifest's identifier.
    home.write(".quorinaction/extensions/pkg/velloq.json", testsupport::manifestJSON("com.example.pkg", {"look"}));
    storeCustomAction("custom.mine");
    app::ActionCatalogue catalogue(collaborators());
    // As the application does before the load: its factory builds the packages' actions.
    extensions.setActionFactory(std::make_shared<app::DefaultActionFactory>(app::DefaultActionFactory::Services{
        .optionStore = catalogue.optionStore(),
        .javaScript = {.paths = paths},
        .customActions = catalogue.customActionServices(),
    }));

    int calls = 0;
    catalogue.load([&] { ++calls; });
    catalogue.load([&] { ++calls; });  // joins the running load
    // Nothing has been drained yet, so neither call can have completed the load; both callbacks
    // are then awaited through the counter.
    EXPECT_FALSE(catalogue.isLoaded());
    testsupport::drainUntil(environment.installed, [&] { return calls == 2; });
    EXPECT_TRUE(catalogue.isLoaded());

    const auto all = testsupport::idsOf(catalogue.actions().get());
    EXPECT_EQ(all, testsupport::idsOf(catalogue.coordinator().actions()));
    // An absent id yields the size of the list. The two fatal checks below therefore come before
    // the order is compared: a missing "custom.mine" would otherwise seem to stand after the
    // package and pass.
    const auto position = [&](const std::string& id) { return std::find(all.begin(), all.end(), id) - all.begin(); };
    ASSERT_LT(position("com.example.pkg"), std::ssize(all));
    ASSERT_LT(position("custom.mine"), std::ssize(all));
    EXPECT_LT(position("builtin.copy"), position("com.example.pkg"));
    EXPECT_LT(position("com.example.pkg"), position("custom.mine"));

    // Every bindable action, in catalogue order; the transforms row (it shows sub-actions) is not.
    const auto hotkeys = catalogue.hotkeyActionIDs();
    // The expected list is rebuilt here from the catalogue's own order, so the comparison covers
    // both the choice of actions and their sequence.
    Ids bindable;
    for (const auto& action : catalogue.actions().get()) {
        if (core::ActionIdentity::isBindable(*action)) bindable.push_back(action->id());
    }
    EXPECT_EQ(hotkeys, bindable);
    // Strictly fewer, so at least one action was left out; without this the comparison above would
    // also pass if everything were bindable.
    EXPECT_LT(hotkeys.size(), all.size());
    EXPECT_EQ(std::count(hotkeys.begin(), hotkeys.end(), "custom.mine"), 1);
    EXPECT_EQ(std::count(hotkeys.begin(), hotkeys.end(), "com.example.pkg"), 1);

    // Once loaded, a load answers at once and loads nothing again.
    bool again = false;
    // No draining follows, so the callback must run inside load itself.
    catalogue.load([&] { again = true; });
    EXPECT_TRUE(again);
    EXPECT_EQ(testsupport::idsOf(catalogue.actions().get()), all);
}

TEST_F(ActionCatalogueTest, InstallsTheOptionStoresAndNeverKeepsASecretInTheSettings) {
    app::ActionCatalogue catalogue(collaborators());
    loadAndWait(catalogue);
    // Compares addresses: the manager has to use this very store, not another with equal contents.
    EXPECT_EQ(extensions.settingsStore(), &environment.store);
    ASSERT_TRUE(extensions.optionWriter());
    ASSERT_TRUE(extensions.optionReader());

    // The default is "eu" and the value written is "us", so reading "us" back cannot be the
    // default shining through.
    const core::ExtensionOption plain{"region", "Region", core::ExtensionOptionType::string, "eu"};
    extensions.optionWriter()->setStringValue("us", "com.example.pkg", plain);
    EXPECT_EQ(extensions.optionReader()->stringValue("com.example.pkg", plain), "us");

    // No keyring was given: a secret is refused rather than written in the clear.
    const core::ExtensionOption secret{"apiKey", "API key", core::ExtensionOptionType::secret, ""};
    // Taken after the plain option was written, so its key is in both lists and only a key added
    // by the refused secret would make them differ.
    const auto keysBefore = environment.backend->allKeys();
    EXPECT_THROW(extensions.optionWriter()->setStringValue("sk-secret", "com.example.pkg", secret), core::Error);
    EXPECT_EQ(extensions.optionReader()->stringValue("com.example.pkg", secret), "");
    EXPECT_EQ(environment.backend->allKeys(), keysBefore);
}

// The tray's Actions submenu stayed "No Actions Available" although the catalogue had loaded.
TEST_F(ActionCatalogueTest, TheTrayMenuShowsTheCatalogueRowsAndFollowsItsChanges) {
    // The qualifier is needed: the new variable hides the method of the same name from its own
    // initialiser on.
    auto collaborators = this->collaborators();
    // Three known actions replace the usual built-ins, so the menu's rows can be listed in full
    // below.
    collaborators.makeBuiltins = [](core::SettingsStore&, const auto&) {
        return core::ActionList{testsupport::builtinAction("builtin.copy"), testsupport::builtinAction("builtin.search"),
                                std::make_shared<testsupport::CatalogAction>(
                                    "builtin.ask", testsupport::chromeFrom(core::ActionChrome::Source::builtin(), true))};
    };
    app::ActionCatalogue catalogue(collaborators);
    app::NotificationHub hub;
    testsupport::NoFrontmost frontmost;
    testsupport::NoMenuActions menuActions;
    auto clock = std::make_shared<testsupport::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    app::StatusMenu menu(app::StatusMenu::Collaborators{
        environment.store, hub, rules, paths.rulesFile, clock, frontmost, "velloq",
        menuActions,
        [&](const std::set<std::string>& disabledIDs, bool isAIEnabled) {
            // The menu calls this when it needs rows and passes the current switches in, which is
            // how rows appear after the load without the menu being told.
            return catalogue.topLevelItems(disabledIDs, isAIEnabled);
        },
        nullptr});
    struct Row {
        std::string title;
        bool isChecked;
        bool operator==(const Row&) const = default;
    };
    // Separators are dropped so that indexes count visible rows: 0 is "Manage Actions…" and 1 is
    // the first action.
    const auto rows = [&] {
        std::vector<Row> shown;
        for (const auto& entry : menu.actionsMenu()) {
            if (!entry.isSeparator) shown.push_back({entry.title, entry.isChecked});
        }
        return shown;
    };
    // Returns a copy, as the list it searches is a temporary. A missing id is a non-fatal failure
    // with an empty entry, because gtest's fatal assertions need a function that returns void.
    const auto entryFor = [&](const std::string& id) {
        for (const auto& entry : menu.actionsMenu()) {
            // Rows such as "Manage Actions…" may stand for no catalogue item, so the row is tested
            // before its id is read.
            if (entry.row && entry.row->id == id) return entry;
        }
        ADD_FAILURE() << "no row for " << id;
        return app::MenuEntry{};
    };

    EXPECT_EQ(rows(), (std::vector<Row>{{"Manage Actions…", false}, {"No Actions Available", false}}))
        << "nothing before the load lands";
    loadAndWait(catalogue);
    EXPECT_EQ(rows(), (std::vector<Row>{{"Manage Actions…", false},
                                        {"Title of builtin.copy", true},
                                        {"Title of builtin.search", true},
                                        {"Title of builtin.ask", true}}));

    // The switches write the settings the catalogue reads; the next opening shows them.
    menu.perform(entryFor("builtin.copy"));
    EXPECT_EQ(environment.store.get(core::SettingKeys::disabledActionIDs()), std::set<std::string>{"builtin.copy"});
    // builtin.ask is switched through the isAIEnabled setting, while builtin.copy above went into
    // the set of disabled ids.
    menu.perform(entryFor("builtin.ask"));
    EXPECT_FALSE(environment.store.get(core::SettingKeys::isAIEnabled()));

    // A renamed action and a user group of one member.
    customizations.setOverride("builtin.copy", "Copy Plain", std::nullopt, std::nullopt);
    ASSERT_TRUE(catalogue.coordinator().createGroup("Look Up", "folder", {"builtin.search"}));
    // The rename and the group reach the menu by way of this queue, so it is drained before the
    // rows are read.
    environment.queue->drain();
    const auto changed = rows();
    // One heading row plus three: the group takes the place of its single member, so the total
    // stays at four. The check is fatal because the rows are indexed next.
    ASSERT_EQ(changed.size(), 4u);
    // The override changes the title but not the id, so the action is still found in the disabled
    // set and stays unchecked.
    EXPECT_EQ(changed[1], (Row{"Copy Plain", false}));
    EXPECT_EQ(changed[2], (Row{"Look Up", true})) << "the group stands where its member stood";
    // With AI switched off the row is still listed, merely unchecked, so the user can turn it on
    // again from here.
    EXPECT_EQ(changed[3], (Row{"Title of builtin.ask", false}));
}

}  // namespace
