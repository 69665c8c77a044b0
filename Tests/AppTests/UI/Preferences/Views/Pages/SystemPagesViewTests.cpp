// The General, About and Appearance pages offscreen, used as a person would: each switch writes
// its setting (and tells the tray), changes made elsewhere show, the theme selector drives its
// preview, and logs are exported through the page. Pictures of the pages in light and dark and
// of the mascot in three moods are left for a person to look at.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "AppTests/UI/Preferences/Support/EditorTestSupport.hpp"
#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/QuorinKit/QuorinFamily.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinAboutView.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorletView.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsSegmentedPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsToggleRow.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/About/AboutPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Appearance/AppearancePage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Appearance/PopupSwatch.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ShortcutRecorderControl.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/General/GeneralPage.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using core::SettingKeys;

/// Dialogs that answer what the test scripted.
class ScriptedDialogs final : public app::FileDialogPort {
public:
    // Read when the page asks, so a test can set or change it after the page is built, as long as
    // that happens before the click.
    std::optional<fs::path> folder;
    std::optional<fs::path> saveAs;
    // Grows by one with every save dialog, so its size also tells how many were opened. The About
    // test relies on this to show that a failed export asks for no file.
    std::vector<std::string> proposed;
    std::optional<fs::path> chooseFolder(const FolderRequest&) override { return folder; }
    std::optional<fs::path> chooseSaveFile(const SaveRequest& request) override {
        proposed.push_back(request.proposedName);
        return saveAs;
    }
};

// Fixture for the page tests: pages are built from services, write to the in-memory store and post
// on hub. A store change reaches the page through the main queue, so a test calls settle() between
// changing the store and looking at what the page shows. A notice posted on hub is expected to
// show at once.
class SystemPagesTest : public testing::Test {
protected:
    // The order matters: the Qt application comes first because the queue and the widgets run on
    // it, and the installed backend is saved before it is replaced so that TearDown can put it
    // back. Light is applied so that checks such as "the swatch is not dark" start from a known
    // scheme.
    void SetUp() override {
        testsupport::qtApplication();
        previous_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
        appearance().apply(app::QuorinAppearance::light);
    }
    // The appearance object comes from the kit rather than from the fixture, so a scheme left
    // applied here would carry over into the next test, as would the queue backend.
    void TearDown() override {
        appearance().apply(app::QuorinAppearance::system);
        apptest::restoreMainQueue(previous_);
    }
    static app::DesktopAppearance& appearance() { return kittest::kitAppearance(); }
    /// Runs what the settings bindings posted.
    static void settle() {
        // Several passes, because work run in one pass may post more for the next. processEvents
        // does not wait, so timers that are not due yet do not fire here; tests that need time to
        // pass use a manual clock or qWaitFor.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Draws the page inside a temporary 720 by 980 host and hands it back without a parent. The
    // page stays the caller's. The scheme stays applied after the return, so a caller that needs
    // another one must apply it again.
    static QImage render(QWidget& page, app::QuorinAppearance scheme) {
        appearance().apply(scheme);
        QWidget host;
        host.setAutoFillBackground(true);
        // Read after apply(), so the host's background matches the scheme the page is drawn in.
        host.setPalette(appearance().palette(appearance().effectiveScheme()));
        host.resize(720, 980);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&page);
        host.show();
        settle();
        QImage image = kittest::renderKitWidget(host);
        // Taking the page out of the layout leaves it a child of the host. Without the
        // setParent(nullptr) that follows, the host's destructor would delete the page, which the
        // callers keep on the stack, and it would be destroyed twice.
        layout->removeWidget(&page);
        page.setParent(nullptr);
        return image;
    }
    /// Every control the keyboard reaches on `page` has a name for accessibility.
    static void expectNamedControls(QWidget& page) {
        for (QWidget* widget : page.findChildren<QWidget*>()) {
            // The bit test also accepts StrongFocus and WheelFocus, which include TabFocus, and
            // passes over ClickFocus. isVisibleTo asks whether the widget would show if the page
            // did, so this works on a page that was never shown, where isVisible() would be false
            // throughout.
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(&page)) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            // A failed ASSERT leaves this helper, not the test: the remaining widgets go unchecked
            // and the calling test runs on, marked as failed.
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
        }
    }

    preferencestest::ScratchFolder home;
    preferencestest::MemoryStore memory;
    app::NotificationHub hub;
    app::SettingsRouter router;
    ScriptedDialogs dialogs;
    // Must stay below home, memory, hub and dialogs: members are initialised in the order they are
    // declared, and makeServices() reads all four.
    app::PreferencesServices services = makeServices();

private:
    app::PreferencesServices makeServices() {
        app::PreferencesServices made{memory.store, hub, core::Clock::system(), [] { return core::ActionList{}; }, nullptr};
        made.appearance = &appearance();
        // Settings, logs and temporary files are all placed under the scratch folder. The log
        // directory is merely named here; tests that need it create it.
        made.defaults = std::make_shared<core::UserDefaults>(home.root() / "defaults.json");
        made.logDirectory = home.root() / "logs";
        made.temporaryDirectory = home.root() / "tmp";
        made.dialogs = &dialogs;
        return made;
    }
    std::shared_ptr<core::MainQueue::Backend> previous_;
};

TEST_F(SystemPagesTest, GeneralSwitchesWriteTheirSettingsAndFollowTheTray) {
    // Declared before the page, so it is destroyed after it. The hotkeys lambda below refers to
    // this local, so it must not be called once the test body has ended.
    app::GlobalShortcuts shortcuts(memory.store, std::make_shared<editortest::RecordingGrabber>());
    ASSERT_TRUE(shortcuts.start());
    shortcuts.declare("togglePopup", app::Shortcut{'c', app::Shortcut::control | app::Shortcut::alt});
    auto clock = std::make_shared<testsupport::ManualClock>();
    services.hotkeys = [&] { return &shortcuts; };
    services.clock = clock;
    app::GeneralPage page(services, router);
    // Each posted value is kept, including an absent one, so comparing the whole vector with
    // {false} also proves that one click posted exactly one notice.
    std::vector<std::optional<bool>> enabled, iconShown;
    auto enabledWatch = hub.enabledStateChanged.observe([&](const auto& value) { enabled.push_back(value); });
    auto iconWatch = hub.menuBarVisibilityChanged.observe([&](const auto& value) { iconShown.push_back(value); });

    kittest::clickKitWidget(&page.appearAutomatically().toggle());
    EXPECT_FALSE(memory.store.get(SettingKeys::isAppEnabled()));
    EXPECT_EQ(enabled, (std::vector<std::optional<bool>>{false}));
    // The tray turns it on; a notice without a value makes the page read the store.
    hub.enabledStateChanged.post(true);
    // Checked without settle(): the page has to follow the hub within post() itself.
    EXPECT_TRUE(page.appearAutomatically().isOn());
    memory.store.set(SettingKeys::isAppEnabled(), false);
    hub.enabledStateChanged.post(std::nullopt);
    EXPECT_FALSE(page.appearAutomatically().isOn());

    // The bar's hotkey is recorded in place.
    EXPECT_EQ(page.hotkey().button().text(), "Ctrl+Alt+C");
    // Space on the button opens the recorder's popover, and the new keys go to that popover, not
    // to the button.
    QTest::keyClick(&page.hotkey().button(), Qt::Key_Space);
    ASSERT_NE(page.hotkey().popover(), nullptr);
    QTest::keyPress(page.hotkey().popover(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // Gives the recorder its time on the manual clock instead of sleeping; settle() then runs
    // whatever that posted.
    clock->advance(0.3);
    settle();
    EXPECT_EQ(shortcuts.shortcut("togglePopup"), (app::Shortcut{'k', app::Shortcut::control | app::Shortcut::alt}));
    EXPECT_EQ(page.hotkey().button().text(), "Ctrl+Alt+K");

    kittest::clickKitWidget(&page.holdMouse().toggle());
    EXPECT_FALSE(memory.store.get(SettingKeys::isMouseHoldEnabled()));
    // Worked with the space bar where the other switches are clicked, so the keyboard path is
    // covered too.
    kittest::sendKitKey(&page.menuBarIcon().toggle(), Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(memory.store.get(app::AppSettingKeys::showMenuBarIcon()));
    EXPECT_EQ(iconShown, (std::vector<std::optional<bool>>{false}));
    EXPECT_EQ(page.startAtLogin(), nullptr) << "no login item given: no row";

    // The save folder: chosen, shown with "~", reset.
    EXPECT_EQ(page.saveLocation().label().subtitle(), "Downloads (Default)");
    // Placed under testsupport::home(), not the fixture's own home folder, because the row
    // shortens paths below the former: the store keeps the full path while the row shows "~/Out".
    dialogs.folder = testsupport::home() / "Out";
    // Found by position, as the last control button in the row; a button added after it would be
    // clicked instead. Reset is found by its object name.
    auto* choose = page.saveLocation().findChildren<app::SettingsControlButton*>().back();
    kittest::clickKitWidget(choose);
    EXPECT_EQ(memory.store.get(SettingKeys::fileSaveLocation()), (testsupport::home() / "Out").string());
    EXPECT_EQ(page.saveLocation().label().subtitle(), "~/Out");
    auto* reset = page.findChild<app::SettingsControlButton*>("resetSaveLocation");
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isHidden());
    kittest::clickKitWidget(reset);
    EXPECT_EQ(memory.store.get(SettingKeys::fileSaveLocation()), "");
    EXPECT_EQ(page.saveLocation().label().subtitle(), "Downloads (Default)");
    // Looked up again instead of using the pointer from before the click, so the check holds even
    // if the row was rebuilt.
    EXPECT_TRUE(page.findChild<app::SettingsControlButton*>("resetSaveLocation")->isHidden());

    // The application's look: stored and applied at once; the switch of the mascot is stored.
    page.appearancePicker().setSelection("dark");
    // Sent by hand so that the page's handler runs as it does after a pick, without opening the
    // menu.
    emit page.appearancePicker().selectionChanged("dark");
    EXPECT_EQ(app::QuorinAppearances::stored(*services.defaults), app::QuorinAppearance::dark);
    EXPECT_EQ(appearance().effectiveScheme(), app::ColorScheme::dark);
    expectNamedControls(page);
}

TEST_F(SystemPagesTest, LinkRepliesListSortedAndDisappearWhenRemoved) {
    memory.store.set(SettingKeys::integrationAllowedCallbackSchemes(), std::set<std::string>{"zed://*", "alpha://back"});
    app::GeneralPage page(services, router);
    EXPECT_FALSE(page.linkReplies().isHidden());
    EXPECT_EQ(page.listedReplies(), (std::vector<std::string>{"alpha://back", "zed://*"}));
    // Searches anew for each click, since removing an entry can replace the rows and leave an
    // older pointer dangling. Gives null when no button has the name.
    const auto removeButton = [&](const QString& name) -> QWidget* {
        for (auto* button : page.linkReplies().findChildren<app::QuorinButton*>()) {
            if (button->accessibleName() == name && button->parent()) return button;
        }
        return nullptr;
    };
    ASSERT_NE(removeButton("Remove zed://*"), nullptr);
    kittest::clickKitWidget(removeButton("Remove zed://*"));
    settle();
    EXPECT_EQ(memory.store.get(SettingKeys::integrationAllowedCallbackSchemes()), std::set<std::string>{"alpha://back"});
    EXPECT_EQ(page.listedReplies(), (std::vector<std::string>{"alpha://back"}));
    kittest::clickKitWidget(removeButton("Remove alpha://back"));
    settle();
    EXPECT_TRUE(page.linkReplies().isHidden()) << "no entries: no card";
    // One added elsewhere (a link asked and the user allowed it) shows at once.
    memory.store.set(SettingKeys::integrationAllowedCallbackSchemes(), std::set<std::string>{"notes://*"});
    // Nothing is posted on hub here: the page learns of the change from the store alone, through
    // the queue.
    settle();
    EXPECT_FALSE(page.linkReplies().isHidden());
    EXPECT_EQ(page.listedReplies(), (std::vector<std::string>{"notes://*"}));
}

TEST_F(SystemPagesTest, ThemeSelectorWritesItsSettingsAndDrivesThePreview) {
    app::AppearancePage page(services);
    auto& selector = page.selector();
    EXPECT_FALSE(selector.reset().isEnabled()) << "all defaults";
    EXPECT_EQ(selector.theme().selection(), "classic");

    // Compared as "more than before", since one change may rebind the preview more than once.
    const int before = selector.swatch().rebinds();
    kittest::clickKitWidget(selector.theme().segments()[1]);
    EXPECT_EQ(memory.store.get(SettingKeys::popupTheme()), "glass");
    // The store is already checked above, because the click writes it directly; the preview
    // follows through the queue and needs this.
    settle();
    EXPECT_GT(selector.swatch().rebinds(), before) << "the preview follows";
    EXPECT_TRUE(selector.reset().isEnabled());

    EXPECT_FALSE(selector.swatch().isDark());
    kittest::clickKitWidget(selector.colorMode().segments()[2]);
    EXPECT_EQ(memory.store.get(SettingKeys::popupThemeColor()), "dark");
    settle();
    EXPECT_TRUE(selector.swatch().isDark()) << "dark while the window is light";

    const double narrow = selector.swatch().bar().fittingSize()->width;
    // The slider holds a step, not a percentage: step 5 is stored as 5 and labelled "122%", and
    // the default reads "100%" after Reset.
    selector.scale().setValue(5);
    EXPECT_EQ(memory.store.get(SettingKeys::popupScale()), 5);
    settle();
    EXPECT_EQ(selector.scaleLabel().text(), "122%");
    EXPECT_GT(selector.swatch().bar().fittingSize()->width, narrow) << "a larger bar";

    kittest::clickKitWidget(selector.alignment().segments()[2]);
    EXPECT_EQ(memory.store.get(SettingKeys::popupAlignment()), "right");
    kittest::clickKitWidget(selector.verticalPosition().segments()[1]);
    EXPECT_EQ(memory.store.get(SettingKeys::popupVerticalPosition()), "above");
    kittest::clickKitWidget(&selector.contextual().toggle());
    EXPECT_FALSE(memory.store.get(SettingKeys::contextualActionsEnabled()));
    settle();
    EXPECT_FALSE(selector.configureContextual().isEnabled());

    kittest::clickKitWidget(&selector.reset());
    settle();
    EXPECT_FALSE(selector.reset().isEnabled());
    EXPECT_EQ(selector.theme().selection(), "classic");
    EXPECT_EQ(selector.scaleLabel().text(), "100%");
    // A setting without a control here, changed elsewhere, enables Reset.
    memory.store.set(SettingKeys::popupBarWidth(), std::int64_t{1});
    settle();
    EXPECT_TRUE(selector.reset().isEnabled());
    // A stored value outside the options selects no segment.
    memory.store.set(SettingKeys::popupAlignment(), std::string("middle"));
    settle();
    EXPECT_EQ(selector.alignment().selection(), std::nullopt);
    expectNamedControls(page);
}

TEST_F(SystemPagesTest, AboutExportsTheLogsThroughThePage) {
    fs::create_directories(services.logDirectory);
    // The stream is a temporary, closed at the end of the statement, so the line is on disk before
    // the export reads it.
    std::ofstream(services.logDirectory / "velloq.log") << "a line\n";
    app::AboutPage page(services, router);
    EXPECT_EQ(page.aboutView().checkButton(), nullptr) << "no updater: no check row";

    dialogs.saveAs = home.root() / "Velloq-Logs.zip";
    kittest::clickKitWidget(&page.exportButton());
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(dialogs.proposed.size(), 1u);
    EXPECT_TRUE(dialogs.proposed[0].starts_with("Velloq-Logs-")) << dialogs.proposed[0];
    EXPECT_TRUE(fs::is_regular_file(*dialogs.saveAs));
    EXPECT_EQ(page.exportButton().text(), "Export…");
    EXPECT_FALSE(router.notice().get());

    // Nothing to export: the notice says so and no dialog opens.
    fs::remove(services.logDirectory / "velloq.log");
    kittest::clickKitWidget(&page.exportButton());
    // Still one from the export before: saveAs is still set, so a second dialog would have been
    // answered and counted.
    EXPECT_EQ(dialogs.proposed.size(), 1u);
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Export Logs Failed");
    expectNamedControls(page);
}

TEST_F(SystemPagesTest, SecretIconGreetsAfterFiveQuickTaps) {
    app::QuorinAboutEnvironment environment{appearance(), *services.clock, services.defaults, {}, {}};
    app::QuorinSecretIcon icon(QIcon(), 64, environment);
    app::QuorinQuorletPreference::setVisible(*services.defaults, false);
    icon.show();
    settle();
    EXPECT_FALSE(icon.mascot().isVisibleTo(&icon)) << "the mascot switch is off";
    const auto start = std::chrono::steady_clock::now();
    // Taps carry their own times, so nothing sleeps: these four fall at 0, 300, 600 and 900 ms,
    // and the fifth below at 1200 ms starts the greeting.
    for (int i = 0; i < 4; ++i) icon.tap(start + std::chrono::milliseconds(300 * i), false);
    EXPECT_FALSE(icon.isCelebrating());
    icon.tap(start + std::chrono::milliseconds(1200), false);
    EXPECT_TRUE(icon.isCelebrating());
    EXPECT_TRUE(icon.mascot().isVisibleTo(&icon)) << "the greeting shows it anyway";
    EXPECT_EQ(icon.mascot().mood(), app::QuorletMood::happy);
    // The greeting ends by itself in real time. The wait keeps the event loop running and returns
    // as soon as it is over, 15 seconds at the latest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icon.isCelebrating(); }, 15000));
    EXPECT_FALSE(icon.mascot().isVisibleTo(&icon));
}

TEST_F(SystemPagesTest, PagesAndMascotAreSavedAsPictures) {
    for (const auto scheme : {app::QuorinAppearance::light, app::QuorinAppearance::dark}) {
        const std::string suffix(toRaw(scheme));
        // Without an entry the card of link replies is hidden and would be absent from the
        // picture.
        memory.store.set(SettingKeys::integrationAllowedCallbackSchemes(), std::set<std::string>{"notes://*"});
        {
            app::GeneralPage page(services, router);
            EXPECT_TRUE(bartest::saveArtifact(render(page, scheme), "general-" + suffix));
        }
        {
            fs::create_directories(services.logDirectory);
            app::AboutPage page(services, router);
            EXPECT_TRUE(bartest::saveArtifact(render(page, scheme), "about-" + suffix));
        }
        {
            // Set before the page is built, and paired with the scheme so that two pictures cover
            // both themes: classic in light, glass in dark.
            memory.store.set(SettingKeys::popupTheme(), std::string(scheme == app::QuorinAppearance::dark ? "glass" : "classic"));
            app::AppearancePage page(services);
            EXPECT_TRUE(bartest::saveArtifact(render(page, scheme), "appearance-" + suffix));
        }
    }
    // The last render() left dark applied.
    appearance().apply(app::QuorinAppearance::light);
    for (const auto mood : {app::QuorletMood::idle, app::QuorletMood::waiting, app::QuorletMood::done}) {
        QWidget host;
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(QColor(0x2a, 0x2f, 0x3a)));
        auto* layout = new QVBoxLayout(&host);
        // Adding it to the layout makes it a child of the host, which deletes it at the end of
        // each round.
        auto* mascot = new app::QuorletView(mood, 96, appearance(), *services.clock);
        mascot->setGlow(mood == app::QuorletMood::done);
        mascot->setHat(mood == app::QuorletMood::done);
        layout->addWidget(mascot);
        host.show();
        settle();
        EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(host), "mascot-" + std::string(toRaw(mood))));
    }
}

}  // namespace
