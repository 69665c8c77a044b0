// The AI pages offscreen, as a user meets them: with AI off only the switch answers; the model
// list comes from a real server on the loopback address when the user opens it; an unencrypted
// remote endpoint waits for the user's consent; the preset pages save, add, delete and close
// from the keyboard. Pictures of the page, the open model list and a preset page, light and dark.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/ReorderableRows.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIActionsSection.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPresetPages.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIProviderSection.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace {

using app::SettingsPage;
using Ids = std::vector<std::string>;

// Milliseconds, as QTest::qWaitFor takes them: ten seconds at the longest. A wait ends as soon as
// its condition holds, so a generous limit costs time only in a failing test.
constexpr int waitLimit = 10'000;

// The order of the members matters: the manager works on the memory store, and the services take
// the store, the hub and the manager, so those are built first. The window comes after them and is
// therefore destroyed before them, together with the page that uses them.
class AIPagesViewTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::qtApplication();
        // The backend in place is kept before it is replaced, so that TearDown can hand it back to
        // the tests that follow.
        previous_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
        appearance.apply(app::QuorinAppearance::light);
    }
    void TearDown() override {
        // The page goes first, while the queue and the appearance it was shown with still stand.
        // The appearance is reset at the end because it is held by reference and outlives the
        // fixture: a test whose last pass was dark would otherwise leave the next one dark.
        host.reset();
        apptest::restoreMainQueue(previous_);
        appearance.apply(app::QuorinAppearance::light);
    }

    /// Shows `page` in a window of the Settings window's size, in the scheme.
    template <class Page>
    Page& show(Page* page, int height = 860) {
        // A second call destroys the earlier window and its page, so references obtained from an
        // earlier call are dead after it.
        host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        // The palette is read once, here: a test applies its scheme before it shows a page.
        host->setPalette(appearance.palette(appearance.effectiveScheme()));
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the page a child of the window, which then owns it. That is why callers
        // pass a bare new and delete nothing.
        layout->addWidget(page);
        host->resize(640, height);
        host->show();
        // A widget has the keyboard focus only in the active window; the checks of hasFocus depend
        // on this.
        QApplication::setActiveWindow(host.get());
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function has to return the page.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *page;
    }

    app::AIPage& showAIPage() { return show(new app::AIPage(services, router, appearance)); }

    /// The picture of the window as it is drawn now.
    QImage picture() {
        // Repaints and layout changes still waiting in the event queue are carried out first, or
        // the picture could show the state before the last action.
        QCoreApplication::processEvents();
        return host->grab().toImage();
    }

    app::DesktopAppearance& appearance = kittest::kitAppearance();
    preferencestest::MemoryStore memory;
    app::AIServiceManager manager{memory.store};
    app::NotificationHub hub;
    app::PreferencesServices services{memory.store, hub, core::Clock::system(), [] { return core::ActionList{}; },
                                      &manager};
    app::SettingsRouter router;
    std::unique_ptr<QWidget> host;

private:
    // What SetUp found installed; it may be used again only after the test's own backend has gone.
    std::shared_ptr<core::MainQueue::Backend> previous_;
};

/// A model server that lists two models.
testsupport::LoopbackHTTPServer modelServer() {
    // The reply names qwen-local first, while the picker is expected to show llama-local first:
    // the order of the menu is not the order of the reply.
    return testsupport::LoopbackHTTPServer([](const auto& request, auto& connection) {
        if (request.path == "/v1/models") {
            connection.respond(200, "application/json", R"({"data":[{"id":"qwen-local"},{"id":"llama-local"}]})");
        } else {
            connection.respond(404, "text/plain", "");
        }
    });
}

/// Every control of `root` a user could operate (buttons, switches, pickers, fields).
std::vector<QWidget*> controls(QWidget& root) {
    std::vector<QWidget*> found;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the root did, so hidden parts of the
        // form are left out, whereas disabled controls stay in. The result is a snapshot: after a
        // change that shows, hides or rebuilds controls it has to be taken again.
        if (!widget->isVisibleTo(&root)) continue;
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)) found.push_back(widget);
    }
    return found;
}

/// How dark the darkest pixel of `widget` is in the window's picture `shot` (0 for none): in
/// the light scheme, text that dims shows less ink.
int inkOf(const QImage& shot, QWidget& host, QWidget& widget) {
    // The rectangle is in the window's coordinates and is used directly as pixel positions, so the
    // picture must be of this window, unscaled, with the widget inside it.
    const QRect area(widget.mapTo(&host, QPoint(0, 0)), widget.size());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Black counts 255 and white 0. QRect's right and bottom are the last pixels inside, hence
        // the inclusive bounds: a widget 20 high at y 100 is read from 100 to 119.
        for (int x = area.left(); x <= area.right(); ++x) ink = std::max(ink, 255 - qGray(shot.pixel(x, y)));
    }
    return ink;
}

TEST_F(AIPagesViewTest, WithAIOffOnlyTheSwitchCanBeOperated) {
    // Set before the page is built, so this checks the state a page opens in, not a change made
    // while it shows.
    manager.setAIEnabled(false);
    auto& page = showAIPage();
    const auto all = controls(page);
    // Guards the loops below, which would pass without checking anything if no control were found.
    ASSERT_GT(all.size(), 20u) << "the form and the eight presets' rows show";
    for (QWidget* control : all) {
        SCOPED_TRACE(control->objectName().toStdString() + " " + control->accessibleName().toStdString());
        // An equality, so it fails both when another control answers and when the switch itself is
        // disabled.
        EXPECT_EQ(control->isEnabled(), control == &page.masterSwitch());
    }
    // Every control has a name a screen reader reads.
    for (QWidget* control : all) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
    }

    // The form's captions, its pickers and the presets' titles dim with the switches.
    QLabel* caption = nullptr;
    for (auto* label : page.findChildren<QLabel*>()) {
        if (label->text() == "Server Endpoint") caption = label;
    }
    ASSERT_NE(caption, nullptr);
    auto* title = page.findChild<QWidget*>("AIPresetEdit:proofread");
    ASSERT_NE(title, nullptr);
    QWidget& picker = page.providerSection().modelPicker();
    // Measured before the switch is turned on; the same three widgets are measured again
    // afterwards, so that each is compared with itself.
    const QImage off = picture();
    const int captionOff = inkOf(off, *host, *caption), titleOff = inkOf(off, *host, *title);
    const int pickerOff = inkOf(off, *host, picker);

    // Switching on from the keyboard makes everything operable at once and lists nothing.
    page.masterSwitch().setFocus();
    QTest::keyClick(&page.masterSwitch(), Qt::Key_Space);
    EXPECT_TRUE(manager.isAIEnabled());
    // The manager knows the new state right after the key press, but the section may follow a
    // little later through the event loop, so the controls are collected anew after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.providerSection().isEnabled(); }, waitLimit));
    for (QWidget* control : controls(page)) EXPECT_TRUE(control->isEnabled()) << control->accessibleName().toStdString();
    // Generation 0 means that no listing has been started.
    EXPECT_EQ(page.providerSection().form().listing().generation, 0);
    const QImage on = picture();
    // Whole-number form of "less than 70 percent": with ink 200 when on, 139 when off passes (1390
    // < 1400) and 140 fails. A widget that draws nothing in either picture fails too, as 0 is not
    // less than 0.
    EXPECT_LT(captionOff * 10, inkOf(on, *host, *caption) * 7) << "the caption is as dark with AI off";
    EXPECT_LT(titleOff * 10, inkOf(on, *host, *title) * 7) << "the preset's title is as dark with AI off";
    EXPECT_LT(pickerOff * 10, inkOf(on, *host, picker) * 7) << "the model picker is as dark with AI off";
}

TEST_F(AIPagesViewTest, TheModelListComesFromTheServerWhenOpenedAndPicturesAreSaved) {
    auto server = modelServer();
    for (const auto scheme : {app::QuorinAppearance::light, app::QuorinAppearance::dark}) {
        const std::string name(toRaw(scheme));
        SCOPED_TRACE(name);
        appearance.apply(scheme);
        // A model the server does not list, set again in both passes because the first one ends
        // with "custom" stored. It has to be in place before the page is built and the list
        // opened.
        manager.setLocalModel("gone");
        manager.setLocalURL(server.url("/v1"));
        auto& page = showAIPage();
        auto& section = page.providerSection();
        EXPECT_EQ(section.endpointField().text().toStdString(), server.url("/v1"));
        EXPECT_TRUE(bartest::saveArtifact(picture(), "ai-page-" + name));

        // Opening the list asks the server; its models come into the open menu.
        QTest::keyClick(&section.modelPicker(), Qt::Key_Space);
        // isFetching is false before a listing starts as well, so this wait relies on the key
        // press having started one by the time it returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !section.form().listing().isFetching; }, waitLimit));
        ASSERT_NE(section.modelPicker().menu(), nullptr);
        QMenu& menu = *section.modelPicker().menu();
        QStringList titles;
        for (auto* action : menu.actions()) {
            // The menu may hold hidden actions; what the user sees is compared.
            if (action->isVisible()) titles << action->text();
        }
        EXPECT_EQ(titles, (QStringList{"Default", "llama-local", "qwen-local", "Custom…"}));
        // "First" is meant in the order of the menu, which is llama-local, although the reply
        // begins with qwen-local.
        EXPECT_EQ(manager.localModel(), "llama-local") << "a stored model the server lacks becomes its first";
        EXPECT_FALSE(section.statusRow().isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        // The page with the list open over it.
        QImage withMenu = picture();
        {
            // An open menu is a window of its own and is missing from the page's picture, so it is
            // painted in at its place, converted through screen coordinates. The inner block ends
            // the painter before the image is saved.
            QPainter painter(&withMenu);
            const QPoint at = host->mapFromGlobal(menu.mapToGlobal(QPoint(0, 0)));
            painter.drawImage(at, menu.grab().toImage());
        }
        EXPECT_TRUE(bartest::saveArtifact(withMenu, "ai-model-list-" + name));
        // Index 2 counts from "Default": 0 is Default, 1 llama-local, 2 qwen-local. Hidden actions
        // count here, unlike in the titles above.
        menu.actions()[2]->trigger();
        EXPECT_EQ(manager.localModel(), "qwen-local");
        menu.close();

        // "Custom…" shows the name field.
        section.modelPicker().openMenu();
        // "Custom…" is the last action whatever the number of listed models, so it is taken from
        // the back.
        section.modelPicker().menu()->actions().back()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return section.customModelField().isVisible(); }, waitLimit));
        EXPECT_EQ(manager.localModel(), "custom");
        section.modelPicker().menu()->close();
        // The references to the page, its section and the menu end here; the next pass changes the
        // scheme with no old window left.
        host.reset();
    }
}

TEST_F(AIPagesViewTest, AFailedListingShowsItsStatusAndTheRefreshButtonComesBack) {
    // The server is a temporary that is gone at the end of this statement. Only its port number
    // remains, one on which the test no longer has a server, so the listing fails.
    const auto port = testsupport::LoopbackHTTPServer([](const auto&, auto&) {}).port();
    manager.setLocalURL("http://127.0.0.1:" + std::to_string(port) + "/v1");
    auto& section = showAIPage().providerSection();
    QTest::keyClick(&section.refreshButton(), Qt::Key_Space);
    EXPECT_FALSE(section.refreshButton().isEnabled()) << "one listing at a time from the button";
    ASSERT_TRUE(QTest::qWaitFor([&] { return section.statusRow().isVisible(); }, waitLimit));
    EXPECT_EQ(section.statusText(), "The AI provider returned an empty or unreadable response.");
    // No further wait: the button has to be back by the time the status shows.
    EXPECT_TRUE(section.refreshButton().isEnabled());
    QStringList titles;
    for (const auto& option : section.modelPicker().options()) titles << QString::fromStdString(option.title);
    // With no listing received, the picker still offers a model between the two fixed entries.
    EXPECT_EQ(titles, (QStringList{"Default", "qwen2.5-coder-7b-instruct", "Custom…"}));
}

TEST_F(AIPagesViewTest, ARemotePlainEndpointIsStoredOnlyAfterTheUserAgrees) {
    auto& section = showAIPage().providerSection();
    QLineEdit& field = section.endpointField();
    // The address before any typing; both the refused endpoint and the one awaiting consent must
    // leave it untouched.
    const auto stored = manager.localURL();
    const auto type = [&](const QString& text) {
        field.setFocus();
        // With all text selected, the first typed character replaces the old address; Return then
        // submits the field.
        field.selectAll();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    };
    type("ftp://x");
    EXPECT_TRUE(section.endpointNotice().isVisible());
    EXPECT_FALSE(section.confirmUnencryptedButton().isVisible()) << "refused, nothing to agree to";
    EXPECT_EQ(manager.localURL(), stored);

    // Plain http to a host other than loopback is a valid address, so it is held back with a
    // button to agree, not refused like the ftp one. The notice has to name the host the user
    // agrees to.
    type("http://10.0.0.7:1234/v1");
    EXPECT_TRUE(section.confirmUnencryptedButton().isVisible());
    EXPECT_TRUE(section.endpointNoticeText().contains("10.0.0.7"));
    EXPECT_EQ(manager.localURL(), stored);
    section.confirmUnencryptedButton().setFocus();
    QTest::keyClick(&section.confirmUnencryptedButton(), Qt::Key_Space);
    EXPECT_EQ(manager.localURL(), "http://10.0.0.7:1234/v1");
    EXPECT_FALSE(section.endpointNotice().isVisible());

    // Also plain http, but to loopback: stored at once, without asking.
    type("http://127.0.0.1:8080/v1");
    EXPECT_EQ(manager.localURL(), "http://127.0.0.1:8080/v1");
    EXPECT_FALSE(section.endpointNotice().isVisible());
    EXPECT_EQ(section.form().listing().generation, 0) << "editing the endpoint lists nothing";
}

TEST_F(AIPagesViewTest, ThePresetRowsSwitchOpenAndReset) {
    // The AI page is the base of the navigation stack, so each pop below comes back to it.
    router.select(SettingsPage::ai());
    auto& page = showAIPage();
    auto& actions = page.actionsSection();
    EXPECT_EQ(actions.rows().ids(), (Ids{"proofread", "rewrite", "summarize", "explain", "translate", "fix_code",
                                         "make_shorter", "formal_tone"}));
    auto* explain = actions.findChild<app::QuorinToggle*>("AIPresetSwitch:explain");
    ASSERT_NE(explain, nullptr);
    EXPECT_EQ(explain->accessibleName(), "Enable Explain");
    explain->setFocus();
    QTest::keyClick(explain, Qt::Key_Space);
    // Index 3 is "explain" in the default order checked above: proofread 0, rewrite 1, summarize
    // 2, explain 3.
    EXPECT_FALSE(manager.presets()[3].isEnabled);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Changing a preset rebuilds its row, so the switch is looked up by name at each try; the
        // earlier pointer may refer to a deleted widget and is not used again.
        auto* rebuilt = actions.findChild<app::QuorinToggle*>("AIPresetSwitch:explain");
        return rebuilt && !rebuilt->isChecked() && rebuilt->hasFocus();
    }, waitLimit)) << "the rebuilt row keeps the keyboard";

    auto* open = actions.findChild<QAbstractButton*>("AIPresetOpen:explain");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->accessibleName(), "Edit Explain");
    QTest::keyClick(open, Qt::Key_Space);
    EXPECT_EQ(router.currentPage(), SettingsPage::aiPreset("explain"));
    router.pop();
    QTest::keyClick(actions.findChild<QAbstractButton*>("AIPresetEdit:rewrite"), Qt::Key_Space);
    EXPECT_EQ(router.currentPage(), SettingsPage::aiPreset("rewrite"));
    router.pop();
    QTest::keyClick(&actions.addRow(), Qt::Key_Space);
    EXPECT_EQ(router.currentPage(), SettingsPage::aiNewPreset());
    router.pop();

    // Together with "explain" switched off above, this gives the reset two things to undo: an
    // added preset and a changed default.
    manager.addCustomPreset("Pirate", "Talk like a pirate.");
    QTest::keyClick(&actions.resetButton(), Qt::Key_Space);
    EXPECT_EQ(manager.presets(), app::AIServiceManager::defaultPresets());
    // The manager is reset at once, while the rows follow through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.rows().ids().size() == 8; }, waitLimit));
}

TEST_F(AIPagesViewTest, ThePresetPagesSaveAddDeleteAndCloseFromTheKeyboard) {
    router.select(SettingsPage::ai());
    const auto pirate = manager.addCustomPreset("Pirate", "Talk like a pirate.");
    for (const auto scheme : {app::QuorinAppearance::light, app::QuorinAppearance::dark}) {
        const std::string name(toRaw(scheme));
        appearance.apply(scheme);
        // Pushed in both passes, since Escape takes the page off the stack again at the end of
        // each.
        router.push(SettingsPage::aiPreset(pirate.id));
        auto& page = show(new app::AIPresetPage(manager, router, pirate.id, appearance), 560);
        ASSERT_NE(page.fields(), nullptr);
        EXPECT_EQ(page.fields()->titleField().text(), "Pirate");
        ASSERT_NE(page.deleteButton(), nullptr);
        EXPECT_TRUE(bartest::saveArtifact(picture(), "ai-preset-page-" + name));
        QTest::keyClick(&page.fields()->titleField(), Qt::Key_Escape);
        EXPECT_EQ(router.currentPage(), SettingsPage::ai()) << "Escape closes";
        host.reset();
    }
    appearance.apply(app::QuorinAppearance::light);

    // Edit: spaces and tabs are trimmed, Return in the title saves.
    router.push(SettingsPage::aiPreset(pirate.id));
    auto& edit = show(new app::AIPresetPage(manager, router, pirate.id, appearance), 560);
    QLineEdit& title = edit.fields()->titleField();
    title.setFocus();
    title.selectAll();
    QTest::keyClicks(&title, " \t ");
    // Blank text counts as no title: the button is disabled, and Return, which saves from this
    // field, must not get round that.
    EXPECT_FALSE(edit.saveButton()->isEnabled());
    QTest::keyClick(&title, Qt::Key_Return);
    EXPECT_EQ(router.currentPage(), SettingsPage::aiPreset(pirate.id)) << "nothing to save yet";
    title.setText("  Buccaneer\t");
    QTest::keyClick(&title, Qt::Key_Return);
    EXPECT_EQ(router.currentPage(), SettingsPage::ai());
    // The edit keeps the preset's place: it is still the last one, behind the eight defaults.
    EXPECT_EQ(manager.presets().back().title, "Buccaneer");

    // Delete: the first press only asks.
    router.push(SettingsPage::aiPreset(pirate.id));
    auto& remove = show(new app::AIPresetPage(manager, router, pirate.id, appearance), 560);
    QTest::keyClick(remove.deleteButton(), Qt::Key_Space);
    EXPECT_TRUE(remove.confirmDeleteButton()->isVisible());
    // Eight defaults and the added one; the count falls to eight only after the second button is
    // pressed.
    EXPECT_EQ(manager.presets().size(), 9u);
    QTest::keyClick(remove.confirmDeleteButton(), Qt::Key_Space);
    EXPECT_EQ(manager.presets().size(), 8u);
    EXPECT_EQ(router.currentPage(), SettingsPage::ai());

    // A default preset has no delete; a missing one closes its page at once.
    router.push(SettingsPage::aiPreset("rewrite"));
    auto& rewrite = show(new app::AIPresetPage(manager, router, "rewrite", appearance), 560);
    EXPECT_EQ(rewrite.deleteButton(), nullptr);
    // Nothing on this page was pressed to close it, so the test takes it off the stack itself
    // before the next push.
    router.pop();
    router.push(SettingsPage::aiPreset(pirate.id));
    // The preset with this id was deleted above. The page takes itself off the stack, possibly
    // only once events run, hence the wait.
    show(new app::AIPresetPage(manager, router, pirate.id, appearance), 560);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.currentPage() == SettingsPage::ai(); }, waitLimit));

    // Add: Ctrl+Return in the prompt adds it last, switched on.
    router.push(SettingsPage::aiNewPreset());
    auto& adding = show(new app::AINewPresetPage(manager, router, appearance), 560);
    EXPECT_FALSE(adding.addButton().isEnabled());
    adding.fields().titleField().setText("Pirate");
    QPlainTextEdit& prompt = adding.fields().promptField();
    prompt.setFocus();
    QTest::keyClicks(&prompt, "Answer like a pirate.");
    EXPECT_TRUE(adding.addButton().isEnabled());
    // Return alone belongs to the text in a multi-line field, where it starts a new line; with
    // Ctrl it submits the page.
    QTest::keyClick(&prompt, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(router.currentPage(), SettingsPage::ai());
    EXPECT_EQ(manager.presets().back().title, "Pirate");
    EXPECT_EQ(manager.presets().back().prompt, "Answer like a pirate.");
    EXPECT_TRUE(manager.presets().back().isEnabled);
}

}  // namespace
