// The custom action, extension package and application rule pages offscreen: each page light
// and dark as pictures, the new-action form across kinds, and the rules page writing the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QPointer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/Icons/UnifiedIconProvider.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Model/AppRuleEdits.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AddApplication/AddApplicationPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AppRules/AppRulesPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/CustomActions/CustomActionsPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionInstallPanel.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionPackagePage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionSettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionAppearanceFields.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/NewCustomAction/NewCustomActionPage.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using app::SettingsPage;

// Builds a catalogue stub whose source is the given package. With container true it becomes a
// group that opens sub-actions instead of performing, which the command row test relies on to show
// that groups get no row of their own.
core::ActionPtr packageAction(std::string id, std::string package, bool container = false) {
    return preferencestest::stub(std::move(id), {.popupBehavior = container ? core::ActionChrome::PopupBehavior::showSubActions
                                                                          : core::ActionChrome::PopupBehavior::perform,
                                                  .source = core::ActionChrome::Source::extensionPkg(std::move(package))});
}

// Everything a page is built from, for one test. Members are initialised in declaration order, so
// root needs home, the managers need memory and packages needs rules and root. Several lambdas
// capture this, so the fixture has to stay where it was constructed and must not be copied or
// moved.
struct PagesFixture {
    // Declared first, so it is destroyed last: the directory is removed after the members that
    // hold paths inside it are gone.
    QTemporaryDir home;
    std::filesystem::path root = home.path().toStdString();
    preferencestest::MemoryStore memory;
    app::NotificationHub hub;
    // Two packages: com.tools with one group and two commands, and com.locked, represented by a
    // single gated action. Tests lean on both the counts and the order, for example
    // com.tools.upper being the first command row.
    core::ActionList actions{
        packageAction("com.tools.box", "com.tools", true), packageAction("com.tools.upper", "com.tools"),
        packageAction("com.tools.lower", "com.tools"),
        std::make_shared<core::GatedExtensionAction>(
            "com.locked", "Locked Tools", core::ActionIcon::symbol("lock"),
            core::ActionChrome(core::ActionChrome::Fields{.source = core::ActionChrome::Source::extensionPkg("com.locked")}),
            core::ExtensionGateReason{core::ExtensionGateReason::NotEnabled{}})};
    app::AIServiceManager ai{memory.store};
    core::ActionCustomizationManager customizations{memory.store, root / "icons"};
    core::ActionBindingStore bindings{memory.store};
    // The catalogue is read through a lambda, so a change to actions shows up the next time a page
    // asks, without rebuilding the services.
    app::PreferencesServices services{memory.store, hub, core::Clock::system(), [this] { return actions; }, &ai};
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    app::UnifiedIconProvider iconCatalogue{{}, launcher};
    app::CustomIconManager customIcons{root / "custom_icons", &app::QtImageProbe::decodesAsImage};
    /// The Settings window's two sets of switched-off ids.
    std::set<std::string> disabledActionIDs, disabledPackages;
    core::RuleEngine rules;
    std::vector<core::CustomAction> saved;
    std::vector<std::pair<std::string, std::string>> iconTexts;
    // The install, enable and disable handlers start empty. A test that clicks something leading
    // to one of them assigns it first; the picture test gets by without them because it clicks
    // nothing.
    app::PackagesAndRulesServices packages{
        .rules = rules,
        .rulesFile = root / "rules.json",
        .customActionServices = [] { return std::shared_ptr<const core::CustomActionServices>(); },
        .saveCustomAction = [this](const core::CustomAction& action) { saved.push_back(action); },
        .setIconText = [this](const std::string& id, const std::string& text) { iconTexts.emplace_back(id, text); },
        .installExtension = {},
        .packageDigest = [](const std::string&) { return std::optional<std::string>("digest"); },
        .enablePackage = {},
        .disablePackage = {},
        .runningApplications =
            [] {
                // The second application carries the same identifier as ownBundleIdentifier below,
                // so it is there to be filtered out: with the one desktop entry on disk, the add
                // page ends up with two items, not three.
                return std::vector<core::RunningApplication>{
                    {.processIdentifier = 7, .bundleIdentifier = "fixture-app", .localizedName = "Fixture App"},
                    {.processIdentifier = 8, .bundleIdentifier = "velloq", .localizedName = "Velloq"}};
            },
        .ownBundleIdentifier = "velloq",
        .applicationFolders = std::vector<std::filesystem::path>{root / "applications"},
    };
    app::SettingsRouter router;
    core::Published<std::optional<app::ExtensionPackageDetails>> details;

    // Finishes what the member initialisers leave out: the catalogue services, which refer to
    // members such as customizations and bindings, and the applications folder that the add page
    // lists. The coordinator is deliberately a null pointer, so these tests run without one.
    PagesFixture() {
        services.catalogue = std::make_shared<app::CatalogueServices>(app::CatalogueServices{
            .coordinator = [] { return static_cast<core::ActionCoordinator*>(nullptr); },
            .customizations = customizations,
            .bindings = bindings,
            .extensions = core::ExtensionManager::shared(),
            .extensionsDirectory = root / "extensions",
            .customIconsDirectory = root / "custom_icons",
        });
        std::filesystem::create_directories(root / "applications");
        // The stream is a temporary, closed at the end of this statement, so the entry is
        // completely written before a page can look for it.
        std::ofstream(root / "applications" / "org.example.Editor.desktop")
            << "[Desktop Entry]\nType=Application\nName=Example Editor\nExec=true\nIcon=accessories-text-editor\n";
        // Makes the rules page the bottom of the navigation. Tests push pages on top of it and
        // then check which page is current once an add has gone through.
        router.select(SettingsPage::appRules());
    }

    // Each pair is a getter and a setter over one of the fixture's sets. The setter replaces the
    // whole set, so tests can compare disabledActionIDs and disabledPackages directly after a
    // click.
    app::ExtensionPackagePage::Switches switches() {
        return {{[this] { return disabledActionIDs; }, [this](const std::set<std::string>& ids) { disabledActionIDs = ids; }},
                {[this] { return disabledPackages; }, [this](const std::set<std::string>& ids) { disabledPackages = ids; }}};
    }
    // The page is returned without a parent, so the caller owns it: picture() hands it to a
    // window, while the other tests wrap it in a unique_ptr.
    app::ExtensionPackagePage* packagePage(const std::string& id) {
        return new app::ExtensionPackagePage(id, details, switches(), services, packages, router, kittest::kitAppearance());
    }
    app::NewCustomActionPage* newActionPage(const std::optional<std::string>& kind) {
        return new app::NewCustomActionPage(kind, services, packages, router, iconCatalogue, customIcons, kittest::kitAppearance());
    }

    // Reads the file from disk on each call, so the checks see what was really written and not the
    // engine's state in memory. A file that does not exist gives an empty string.
    std::string rulesFile() const {
        std::ifstream in(packages.rulesFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

class PackagesAndRulesPages : public testing::Test {
protected:
    // The application is created before the Qt queue is installed, and the earlier backend is read
    // before install() replaces it, since TearDown has to put that one back.
    void SetUp() override {
        testsupport::qtApplication();
        previous_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
    }
    // The appearance is shared between tests and picture() leaves it on dark, so it goes back to
    // system here; otherwise the outcome of a later test could depend on the order of the run.
    void TearDown() override {
        kittest::kitAppearance().apply(app::QuorinAppearance::system);
        apptest::restoreMainQueue(previous_);
    }

    /// Shows the page in a window of the Settings window's size and saves it in both schemes.
    static void picture(const std::function<QWidget*()>& make, const std::string& name) {
        auto& appearance = kittest::kitAppearance();
        // The page is made anew for each scheme, after the scheme has been applied, so the picture
        // shows a page built under those colours and not one restyled later. The callback
        // therefore runs twice for each name.
        for (const auto scheme : {app::QuorinAppearance::light, app::QuorinAppearance::dark}) {
            appearance.apply(scheme);
            QWidget window;
            window.setAutoFillBackground(true);
            window.setPalette(appearance.palette(appearance.effectiveScheme()));
            window.resize(600, 640);
            QWidget* page = make();
            // The window takes ownership here and deletes the page at the end of the iteration, so
            // the callback must return a heap object that nobody else deletes. The window has no
            // layout, hence the geometry set by hand on the next line.
            page->setParent(&window);
            page->setGeometry(window.rect());
            window.show();
            // Runs the event loop briefly so that showing, layout and posted updates are done
            // before the grab; without it the picture could catch a half-built page.
            QTest::qWait(20);
            QCoreApplication::processEvents();
            EXPECT_TRUE(bartest::saveArtifact(window.grab().toImage(), name + "-" + std::string(toRaw(scheme))));
        }
    }

private:
    std::shared_ptr<core::MainQueue::Backend> previous_;
};

TEST_F(PackagesAndRulesPages, EveryPageInLightAndDark) {
    PagesFixture f;
    auto& appearance = kittest::kitAppearance();
    picture([&] { return new app::CustomActionsPage(f.router, appearance); }, "custom-actions");
    picture([&] { return f.newActionPage(std::nullopt); }, "new-custom-action");
    picture([&] { return f.newActionPage("js"); }, "new-javascript-action");
    picture([&] { return f.packagePage("com.tools"); }, "extension-package");
    picture([&] { return f.packagePage("com.locked"); }, "extension-gated");
    picture([&] { return new app::AppRulesPage(f.packages, f.router, appearance); }, "app-rules-empty");
    // Added after the empty page has been pictured, since both pictures use the same engine.
    // Moving these two lines up would make app-rules-empty show two rules.
    f.rules.addOrUpdateRule(app::AppRuleEdits::plain("org.example.Editor"), f.packages.rulesFile);
    f.rules.addOrUpdateRule(app::AppRuleEdits::plain("*"), f.packages.rulesFile);
    picture([&] { return new app::AppRulesPage(f.packages, f.router, appearance); }, "app-rules");
    picture([&] {
        auto* page = new app::AddApplicationPage(f.packages, f.router, appearance);
        // The application list fills after construction, so the picture waits for a first item.
        // The expectation sits inside the callback and is therefore checked once per scheme.
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->list().count() > 0; }, 5000));
        return page;
    }, "add-application");
    picture([&] {
        auto* page = new app::AddApplicationPage(f.packages, f.router, appearance);
        page->tabs().setCurrentIndex(1);
        return page;
    }, "add-application-custom");
}

TEST_F(PackagesAndRulesPages, TheNewActionFormSwitchesKindsWithoutLosingFields) {
    PagesFixture f;
    // The form is stacked on the custom actions page, so the last check can tell a step back by
    // one page from a jump to the bottom, which is the rules page.
    f.router.push(SettingsPage::customActions());
    f.router.push(SettingsPage::newCustomAction(std::nullopt));
    std::unique_ptr<app::NewCustomActionPage> owned(f.newActionPage(std::nullopt));
    auto& page = *owned;
    page.show();
    auto* type = page.findChild<app::QuorinPicker*>("Type");
    ASSERT_NE(type, nullptr) << "no kind given: the kind can be picked";
    // As the picker's menu does: the new value, then the signal.
    const auto choose = [](app::QuorinPicker* picker, const std::string& value) {
        picker->setSelection(value);
        emit picker->selectionChanged(value);
    };
    // The pointer is kept and read again after two changes of kind, so the test also requires that
    // the form keeps this field alive while another kind is chosen.
    auto* url = page.findChild<QLineEdit*>("URL Template");
    url->setText("https://example.org/?q={text}");
    choose(type, "shellScript");
    EXPECT_EQ(page.form().kind, app::NewCustomActionForm::Kind::shellScript);
    page.findChild<QPlainTextEdit*>("Shell Script (Zsh)")->setPlainText("echo shell");
    choose(type, "javaScript");
    EXPECT_EQ(page.form().iconSymbol, "safari.fill") << "the icon stays";
    EXPECT_FALSE(page.form().replaceSelection);
    choose(type, "openURL");
    EXPECT_EQ(url->text(), "https://example.org/?q={text}");
    // The kind is openURL again by now, yet the script typed under the shell kind is still in the
    // form: switching kinds hides a field's value without dropping it.
    EXPECT_EQ(page.form().shellScript, "echo shell");

    // Takes the last button among the page's children, which depends on the order of construction.
    // The name check on the next line stops the test if another button has been added after it.
    auto* add = page.findChildren<QAbstractButton*>().back();
    ASSERT_EQ(add->accessibleName(), "Add Action");
    // The URL is filled in but the name is still empty, so the action cannot be added yet.
    EXPECT_FALSE(add->isEnabled());
    // The shared appearance block, typed into and clicked as a user does.
    auto& fields = page.appearanceFields();
    EXPECT_EQ(fields.iconButton().preview(), core::ActionIcon::symbol("safari.fill"));
    // The spaces around the name are intentional: the saved title and the icon text below are both
    // expected as "Search Example", without them.
    QTest::keyClicks(&fields.nameField(), "  Search Example ");
    // The arrow key moves the display mode one step on from its initial choice, as a keyboard user
    // would. The icon text recorded after the add matches the trimmed name.
    QTest::keyClick(&fields.displayModeControl(), Qt::Key_Right);
    EXPECT_TRUE(add->isEnabled());
    add->click();
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].title(), "Search Example");
    EXPECT_EQ(f.saved[0].type(), core::CustomActionType::openURL("https://example.org/?q={text}"));
    // The identifier is made when the action is saved, so only its prefix can be fixed here; the
    // next check reuses the saved value to show that the icon text was stored under the same id.
    EXPECT_TRUE(f.saved[0].id().starts_with("custom.")) << f.saved[0].id();
    EXPECT_EQ(f.iconTexts, (std::vector<std::pair<std::string, std::string>>{{f.saved[0].id(), "Search Example"}}));
    EXPECT_EQ(f.router.currentPage(), SettingsPage::customActions()) << "back to the page under it";
}

TEST_F(PackagesAndRulesPages, TheRulesPageSwitchAndMenuWriteTheRulesFile) {
    PagesFixture f;
    // The order of these two calls matters: the checks below address the Editor rule as
    // userRules()[0], and the removal at the end must leave exactly that one.
    ASSERT_TRUE(f.rules.addOrUpdateRule(app::AppRuleEdits::plain("org.example.Editor"), f.packages.rulesFile));
    ASSERT_TRUE(f.rules.addOrUpdateRule(app::AppRuleEdits::plain("org.other"), f.packages.rulesFile));
    app::AppRulesPage page(f.packages, f.router, kittest::kitAppearance());
    page.show();
    // Looks the row up by object name on each use, so no pointer is held across a rule change that
    // may replace the rows.
    const auto row = [&](const char* id) { return page.findChild<app::AppRuleRow*>(QString("AppRule:") + id); };
    ASSERT_NE(row("org.example.Editor"), nullptr);

    row("org.example.Editor")->toggle().click();
    // The flag is optional, so comparing with true fails both for an absent value and for false.
    // The wait allows for the change arriving after the click has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.rules.userRules()[0].disabled == true; }, 5000));
    EXPECT_NE(f.rulesFile().find("\"disabled\""), std::string::npos);
    row("org.example.Editor")->toggle().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.rules.userRules()[0].disabled.has_value(); }, 5000));
    EXPECT_EQ(f.rulesFile().find("\"disabled\""), std::string::npos) << "switched back on: absent, not false";

    const auto choose = [&](const char* id, const QString& item) {
        auto* menu = row(id)->menuButton().findChild<QMenu*>();
        // A failed assertion here leaves the lambda and not the test, so the test goes on to the
        // wait that follows the call.
        ASSERT_NE(menu, nullptr);
        for (auto* action : menu->actions()) {
            // Items are matched by their visible text. A text that matches nothing triggers
            // nothing, and the mistake shows up as the next wait running out after five seconds.
            if (action->text() == item) action->trigger();
        }
    };
    choose("org.example.Editor", "Hotkey Only");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.rules.userRules()[0].hotkeyOnly == true; }, 5000));
    choose("org.example.Editor", "Copy Result Only");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.rules.userRules()[0].denyPaste == true; }, 5000));
    EXPECT_EQ(f.rules.userRules()[0].hotkeyOnly, true) << "the other flag stays";
    EXPECT_EQ(f.rules.userRules()[0].id(), "org.example.Editor") << "and the rule its place";
    // The same item a second time takes the flag away again: hotkeyOnly goes from absent to true
    // to absent, while denyPaste, set in between, must still be in the file.
    choose("org.example.Editor", "Hotkey Only");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.rules.userRules()[0].hotkeyOnly.has_value(); }, 5000));
    EXPECT_NE(f.rulesFile().find("\"deny-paste\""), std::string::npos) << f.rulesFile();

    choose("org.other", "Remove Rule");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.rules.userRules().size() == 1; }, 5000));
    EXPECT_EQ(f.rulesFile().find("org.other"), std::string::npos);
}

TEST_F(PackagesAndRulesPages, TheAddPageListsApplicationsAndKeepsAnExistingRule) {
    PagesFixture f;
    // The existing rule is a switched-off one, so it differs from the plain rule that adding an
    // application would create. An overwrite would lose the flag and fail the comparison below.
    auto kept = app::AppRuleEdits::enabled(app::AppRuleEdits::plain("fixture-app"), false);
    ASSERT_TRUE(f.rules.addOrUpdateRule(kept, f.packages.rulesFile));
    f.router.push(SettingsPage::addApplication());
    app::AddApplicationPage page(f.packages, f.router, kittest::kitAppearance());
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.list().count() == 2; }, 5000)) << "the entry and the running fixture, not this application";
    // Upper case on purpose: the entry is called "Example Editor", so a match shows that the
    // search ignores case, and the running fixture drops out.
    page.search().setText("EDITOR");
    ASSERT_EQ(page.list().count(), 1);
    page.search().clear();
    for (int i = 0; i < page.list().count(); ++i) {
        // The signal is emitted by hand, in place of a double click or Enter on the item. The
        // count is read again on each turn, so the loop stays within the list if activation
        // changes it.
        if (page.list().item(i)->text().contains("fixture-app")) emit page.list().itemActivated(page.list().item(i));
    }
    EXPECT_EQ(f.rules.userRules(), std::vector{kept}) << "the rule there is kept as it was";
    EXPECT_EQ(f.router.currentPage(), SettingsPage::appRules());

    // Adding has just led back to the rules page, so the add page is pushed again to give the
    // second page the same starting point.
    f.router.push(SettingsPage::addApplication());
    app::AddApplicationPage custom(f.packages, f.router, kittest::kitAppearance());
    custom.tabs().setCurrentIndex(1);
    // Spaces and a line break surround the identifier, as pasted text might have; the stored rule
    // must hold the bare "org.typed.App" and follow the kept one.
    custom.customField().setText("  org.typed.App \n");
    custom.submitCustom();
    ASSERT_EQ(f.rules.userRules().size(), 2u);
    EXPECT_EQ(f.rules.userRules()[1], app::AppRuleEdits::plain("org.typed.App"));
}

TEST_F(PackagesAndRulesPages, SwitchingAPackageOnAsksAndTrustsTheFilesShown) {
    PagesFixture f;
    std::vector<std::string> enabled;
    f.packages.enablePackage = [&](const std::string& id, const std::string& digest, app::PackagesAndRulesServices::Outcome done) {
        // Joins the id with the digest received, so one comparison covers both. The digest is the
        // fixed one from the fixture's packageDigest, which shows that the page passes on what it
        // was given.
        enabled.push_back(id + "@" + digest);
        done(std::nullopt);
    };
    std::unique_ptr<app::ExtensionPackagePage> page(f.packagePage("com.locked"));
    page->show();
    QString asked;
    bool answer = false;
    // Stands in for the dialog. The answer is read through a reference at the time of the
    // question, so the test can decline first and accept later without setting the callback again.
    page->setConfirm([&](const QString&, const QString& text) {
        asked = text;
        return answer;
    });
    ASSERT_NE(page->packageSwitch(), nullptr);
    EXPECT_TRUE(page->commandRows().empty()) << "a gated package runs nothing: its switch alone";
    EXPECT_FALSE(page->packageSwitch()->isChecked()) << "a new package is gated";
    page->packageSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    EXPECT_TRUE(asked.contains("Locked Tools")) << asked.toStdString();
    EXPECT_TRUE(enabled.empty()) << "declined: nothing trusted";
    answer = true;
    // After the refusal the switch has to return to off before the second click, or that click
    // would turn it off instead of asking. The null check covers a moment in which the page has no
    // switch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->packageSwitch() && !page->packageSwitch()->isChecked(); }, 5000));
    page->packageSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !enabled.empty(); }, 5000));
    EXPECT_EQ(enabled, std::vector<std::string>{"com.locked@digest"});

    // The gate hides the commands from the catalogue; once the manifest is read, the question
    // names them.
    f.details.set(app::ExtensionPackageDetails{
        "com.locked",
        core::ExtensionMetadata{.identifier = "com.locked", .name = "Locked Tools",
                                .actions = {{.id = "a", .title = "Shred Files"}, {.id = "b", .title = "Send Mail"}}},
        std::nullopt, std::nullopt});
    // Emptied so that the wait below reacts to the new question and not to the old text. The
    // fixture's catalogue still holds the gated action after the enable, so the switch falls back
    // to off and can be clicked again.
    asked.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->packageSwitch() && !page->packageSwitch()->isChecked(); }, 5000));
    page->packageSwitch()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    EXPECT_TRUE(asked.contains("Shred Files") && asked.contains("Send Mail")) << asked.toStdString();
}

// A row per command with its own switch and alias, beside the one switch of the package; a
// switched-off package asks again before any of its switches turns it back on.
TEST_F(PackagesAndRulesPages, ThePackagesCommandRowsSwitchAndNameTheirActions) {
    PagesFixture f;
    std::vector<std::string> calls;
    f.packages.enablePackage = [&](const std::string& id, const std::string&, app::PackagesAndRulesServices::Outcome done) {
        calls.push_back("enable " + id);
        done(std::nullopt);
    };
    f.packages.disablePackage = [&](const std::string& id, std::function<void()> done) {
        calls.push_back("disable " + id);
        done();
    };
    std::unique_ptr<app::ExtensionPackagePage> page(f.packagePage("com.tools"));
    page->resize(600, 640);
    page->show();
    int asked = 0;
    page->setConfirm([&](const QString&, const QString& text) {
        ++asked;
        // Both commands must be named, including com.tools.lower, which is itself switched off by
        // the time the question comes: trust is given to the package as a whole.
        EXPECT_TRUE(text.contains("com.tools.upper") && text.contains("com.tools.lower")) << text.toStdString();
        return true;
    });
    const auto& rows = page->commandRows();
    // The catalogue holds three com.tools actions; the container is left out, and the rest keep
    // their order, so row 0 is upper and row 1 is lower.
    ASSERT_EQ(rows.size(), 2u) << "the two commands, not the group";
    EXPECT_EQ(rows[0]->toggle().accessibleName(), "Enable com.tools.upper");
    ASSERT_NE(rows[0]->aliasField(), nullptr);
    EXPECT_TRUE(page->packageSwitch()->isChecked());

    // One command off: only its id is switched off; the package stays on.
    rows[1]->toggle().click();
    EXPECT_EQ(f.disabledActionIDs, std::set<std::string>{"com.tools.lower"});
    EXPECT_FALSE(rows[1]->toggle().isChecked());
    EXPECT_TRUE(rows[0]->toggle().isChecked());

    // An alias the row refuses shows above the note; a valid one takes the message away.
    QTest::keyClicks(rows[0]->aliasField(), "u p");
    ASSERT_NE(page->aliasError(), nullptr);
    EXPECT_TRUE(page->aliasError()->isVisibleTo(page.get()));
    EXPECT_EQ(page->aliasError()->message().toStdString(), app::AliasDraft::invalidMessage);
    // keyClicks adds to what is there, so the refused text must go first; otherwise the field
    // would hold "u pup" and stay invalid.
    rows[0]->aliasField()->clear();
    QTest::keyClicks(rows[0]->aliasField(), "up");
    EXPECT_FALSE(page->aliasError()->isVisibleTo(page.get()));
    EXPECT_EQ(f.bindings.alias("com.tools.upper"), "up");

    // The package off holds every command back; a command's switch then asks before trusting.
    page->packageSwitch()->click();
    EXPECT_EQ(f.disabledPackages, std::set<std::string>{"com.tools"});
    EXPECT_EQ(calls, std::vector<std::string>{"disable com.tools"});
    // Waits for both rows to be present and the first one to be off, so that the next click means
    // switching on. The rows are fetched again here because the package change may have replaced
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->commandRows().size() == 2 && !page->commandRows()[0]->toggle().isChecked(); }, 5000));
    page->commandRows()[0]->toggle().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }, 5000));
    // Exactly one question over the whole test: switching a command off, editing aliases and
    // switching the package off asked nothing, and only turning the package back on did.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"disable com.tools", "enable com.tools"}));
    EXPECT_TRUE(f.disabledPackages.empty());
    EXPECT_EQ(f.disabledActionIDs, std::set<std::string>{"com.tools.lower"}) << "the other command stays off";
}

TEST_F(PackagesAndRulesPages, TheInstallPanelHandsThePickedItemOverAndReportsTheOutcome) {
    PagesFixture f;
    // A directory, while tools.zip is a plain file, so the cases cover both shapes that the panel
    // has to accept.
    std::filesystem::create_directories(f.root / "picked" / "tools.velloqext");
    std::ofstream(f.root / "picked" / "tools.zip") << "zip";
    std::vector<std::filesystem::path> installs;
    std::optional<std::string> failure;
    f.packages.installExtension = [&](const std::filesystem::path& item, app::PackagesAndRulesServices::Outcome done) {
        installs.push_back(item);
        // Answers at once with the outcome set for the current case; no value means success. The
        // checks after accept can therefore follow without a wait.
        done(failure);
    };
    int posted = 0;
    const auto observed = f.hub.extensionsDidChange.observe([&](const app::NoObject&) { ++posted; });

    const struct {
        std::filesystem::path item;
        std::optional<std::string> failure;
    } cases[] = {
        {f.root / "picked" / "tools.zip", std::nullopt},
        {f.root / "picked" / "tools.velloqext", std::nullopt},
        {f.root / "picked" / "tools.zip", "The archive holds an unsafe entry."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.string());
        failure = c.failure;
        installs.clear();
        // The counter runs on across the cases, so each is measured against its own start: the two
        // successes take it from 0 to 1 and from 1 to 2, and the failure leaves it at 2.
        const int before = posted;
        // Clears a notice left by an earlier case, so that the check for none after a success, or
        // for one after a failure, concerns this case alone.
        f.router.dismissNotice();
        QPointer<QFileDialog> dialog = app::presentInstallExtensionPanel(f.packages, f.router, f.hub);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->isModal()) << "a window of its own that blocks nothing";
        EXPECT_EQ(dialog->windowTitle(), "Select Extension to Install");
        dialog->selectFile(QString::fromStdString(c.item.string()));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // On the same thread this runs directly, and installs is filled before the next line.
        QMetaObject::invokeMethod(dialog.data(), "accept");
        ASSERT_EQ(installs, std::vector{c.item}) << "the item as picked";
        if (c.failure) {
            EXPECT_EQ(posted, before);
            // An assertion and not an expectation, because the two lines after it dereference the
            // notice.
            ASSERT_TRUE(f.router.notice().get());
            EXPECT_EQ(f.router.notice().get()->title, "Extension Install Failed");
            EXPECT_EQ(f.router.notice().get()->message, *c.failure);
        } else {
            EXPECT_EQ(posted, before + 1) << "posted once";
            EXPECT_FALSE(f.router.notice().get());
        }
    }

    installs.clear();
    QPointer<QFileDialog> cancelled = app::presentInstallExtensionPanel(f.packages, f.router, f.hub);
    cancelled->reject();
    EXPECT_TRUE(installs.empty()) << "cancelling installs nothing";
}

}  // namespace
