// The Settings window's root view offscreen: the sidebar's clicks and search, the top bar's
// back and forward, its switch, add control and "…" menu, over a catalogue of fixture actions.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/PreferencesRootFakes.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitSearchField.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/ItemModels/SidebarItemModel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsNoticeBanner.hpp"
#include "QuorinAction/UI/Preferences/PreferencesAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/PreferencesView.hpp"
#include "QuorinAction/UI/Preferences/Views/PreferencesWindow.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsDetailTopBar.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsSidebar.hpp"

namespace {

using app::SettingsPage;
using app::SettingsPath;
using preferencestest::builtin;
using preferencestest::command;

// Drives the whole settings window as a user would and reads the outcome from the router, the
// store and the widgets. Each test gets a new assembly over an in-memory store and a small fixed
// catalogue of actions, already shown when the body starts. Clicks and keys go to the sidebar or
// the top bar, these change the router's path or a setting, and the views are then expected to
// follow. Most checks read the result straight after the input, and only those that depend on the
// title or the banner's animation wait. Within a test, later steps build on the state earlier ones
// left.
class SettingsRootViewTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::qtApplication();
        previous_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
        // The callback returns the fixture's list as it is when called, so the catalogue isn't
        // fixed at the moment the assembly is made.
        assembly = std::make_unique<app::PreferencesAssembly>(
            app::PreferencesServices{memory.store, hub, core::Clock::system(), [this] { return actions; }, nullptr},
            app::PreferencesAssembly::Options{.remembersPane = false});
        assembly->present();
        window = assembly->window();
        // A fatal failure here makes googletest skip the test body but still run TearDown, so no
        // test goes on with a null window.
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        // The window and its controllers go while the queue they were built with is still
        // installed. The raw window pointer dangles from here on.
        assembly.reset();
        apptest::restoreMainQueue(previous_);
    }

    app::SettingsRouter& router() { return assembly->controller().router(); }
    app::SettingsSidebar& sidebar() { return window->view().sidebar(); }
    app::SettingsDetailTopBar& topBar() { return window->view().topBar(); }

    /// The titles the sidebar lists now, headers in brackets.
    std::vector<std::string> listed() {
        std::vector<std::string> result;
        auto* model = sidebar().model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const auto index = model->index(i);
            const auto text = index.data().toString().toStdString();
            const auto kind = static_cast<app::SidebarItemModel::Kind>(index.data(app::SidebarItemModel::ItemKindRole).toInt());
            // Whatever isn't a plain row gets brackets, so the line shown for an empty search
            // result is marked just like a header.
            result.push_back(kind == app::SidebarItemModel::Kind::row ? text : "[" + text + "]");
        }
        return result;
    }

    void click(const SettingsPage& page) {
        const auto index = sidebar().model()->indexOf(page);
        // Leaves only this helper on failure. The test itself carries on, and its next check of
        // the page will fail too.
        ASSERT_TRUE(index.isValid()) << page.id();
        auto* list = sidebar().list();
        // The row may lie outside the visible part, where its rectangle gives no point to click,
        // so it is scrolled in before visualRect is read.
        list->scrollTo(index);
        // Sent to the viewport and not to the list, because item views take mouse input there and
        // visualRect uses its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    preferencestest::MemoryStore memory;
    app::NotificationHub hub;
    // Chosen for the sidebar's rules: Tool 10 stands before Tool 2 to show that the rows are
    // sorted, and two commands share pkg.notes to show that a package gets a single row.
    core::ActionList actions = {builtin("builtin.copy", "Copy", {"clipboard"}), builtin("builtin.tool10", "Tool 10"),
                                builtin("builtin.tool2", "Tool 2"), command("pkg.notes", "pkg.notes.a", "Notes", false),
                                command("pkg.notes", "pkg.notes.b", "Note Search"),
                                command("pkg.zip", "pkg.zip.a", "Zipper")};
    std::unique_ptr<app::PreferencesAssembly> assembly;
    app::PreferencesWindow* window = nullptr;

private:
    std::shared_ptr<core::MainQueue::Backend> previous_;
};

TEST_F(SettingsRootViewTest, TheSidebarListsClicksAndFilters) {
    // Fourteen entries, two of them headers. Tool 2 comes before Tool 10, so numbers in titles are
    // compared by value and not digit by digit.
    EXPECT_EQ(listed(), (std::vector<std::string>{"General", "Customize", "Actions", "App Rules", "About", "[Actions]", "AI",
                                                  "Copy", "Tool 2", "Tool 10", "Custom Actions", "[Installed]", "Notes",
                                                  "Zipper"}));
    router().select(SettingsPage::customize());
    router().push(SettingsPage::action("builtin.copy"));
    // The path is two pages deep at this point. A click in the sidebar has to replace it whole,
    // not push onto it.
    click(SettingsPage::extensionPackage("pkg.notes"));
    EXPECT_EQ(router().path().get(), SettingsPath{SettingsPage::extensionPackage("pkg.notes")}) << "its page alone";
    EXPECT_EQ(window->windowTitle(), "Settings");

    auto* search = sidebar().searchField();
    search->setFocus();
    // The row is titled Notes, which has no "sea" in it. That word is found through the package's
    // other command, Note Search.
    QTest::keyClicks(search, "note sea");
    EXPECT_EQ(listed(), (std::vector<std::string>{"[Installed]", "Notes"})) << "words across title and keywords";
    bartest::saveArtifact(window->grab().toImage(), "settings-root-search");
    // Added to what is already typed, so the query is now "note seax", which matches nothing.
    QTest::keyClicks(search, "x");
    EXPECT_EQ(listed(), std::vector<std::string>{"[No Results]"}) << "no headers either";
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), "");
    // The full list from the start of the test is back.
    EXPECT_EQ(listed().size(), 14u);
    EXPECT_EQ(router().currentPage(), SettingsPage::extensionPackage("pkg.notes")) << "filtering never selects";

    // The keyboard: from the field down into the list, Return opens the row under the cursor.
    QTest::keyClicks(search, "zip");
    // The query leaves one header and one row. Down has to hand over the focus with the cursor on
    // Zipper, as Return opens whatever is under it.
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_TRUE(sidebar().list()->hasFocus());
    QTest::keyClick(sidebar().list(), Qt::Key_Return);
    EXPECT_EQ(router().currentPage(), SettingsPage::extensionPackage("pkg.zip"));

    // A disabled row is dimmed and says so.
    memory.store.set(core::SettingKeys::disabledActionIDs(), std::set<std::string>{"builtin.copy"});
    // The setting was written straight into the store, so the change is announced by hand before
    // the row is read.
    hub.extensionsDidChange.post();
    search->clear();
    // The query "zip" would keep Copy out of the list and its index would be invalid, so the
    // root's query is emptied as well as the field.
    window->root().setSidebarQuery("");
    const auto copy = sidebar().model()->indexOf(SettingsPage::builtinAction("builtin.copy"));
    EXPECT_EQ(copy.data(Qt::AccessibleDescriptionRole).toString(), "Disabled");
    click(SettingsPage::builtinAction("builtin.copy"));
    EXPECT_EQ(router().currentPage(), SettingsPage::builtinAction("builtin.copy")) << "still opens its page";
}

TEST_F(SettingsRootViewTest, TheTopBarFollowsTheRouterAndRunsItsControls) {
    auto& bar = topBar();
    EXPECT_FALSE(bar.backButton()->isEnabled());
    EXPECT_FALSE(bar.forwardButton()->isEnabled());
    EXPECT_FALSE(bar.titleLabel()->isVisible()) << "a top-level page has no title here";
    EXPECT_FALSE(bar.addControl()->isVisible());
    EXPECT_FALSE(bar.moreButton()->isVisible());

    router().select(SettingsPage::customize());
    // Choosing another top-level page counts as a step in the history too, not only pushing a page
    // onto the path.
    EXPECT_TRUE(bar.backButton()->isEnabled());
    EXPECT_TRUE(bar.addControl()->isVisible());
    EXPECT_EQ(bar.addControl()->text(), "Add");
    QMenu add;
    // The bar fills a menu the caller owns, so the entries can be read and triggered without
    // opening a popup, which would run its own event handling.
    bar.fillAddMenu(add);
    std::vector<std::string> entries;
    for (auto* action : add.actions()) entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"New Group", "-", "Custom Action", "Install Extension"}));
    // The separator counts as an entry: 0 is New Group, 1 the separator and 2 Custom Action.
    add.actions().at(2)->trigger();
    EXPECT_EQ(router().path().get(), SettingsPath{SettingsPage::customActions()});

    // The Actions page's search lives in the bar, and only there.
    router().select(SettingsPage::customize());
    ASSERT_TRUE(bar.searchField()->isVisible());
    bar.searchField()->setFocus();
    QTest::keyClicks(bar.searchField(), "copy");
    // This text has its own query in the root, apart from the one the sidebar's search uses.
    EXPECT_EQ(window->root().customizeQuery().get(), "copy");

    router().select(SettingsPage::appRules());
    EXPECT_FALSE(bar.searchField()->isVisible());
    EXPECT_EQ(bar.addControl()->text(), "Add Application");
    // Here the control leads straight to a page, while on the customize page it offers a menu.
    QTest::mouseClick(bar.addControl(), Qt::LeftButton);
    EXPECT_EQ(router().currentPage(), SettingsPage::addApplication());
    // The title isn't expected at once after the page change, so its appearance is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.titleLabel()->isVisible(); }, 5000));
    EXPECT_EQ(bar.titleLabel()->text(), "Add Application");

    QTest::mouseClick(bar.backButton(), Qt::LeftButton);
    EXPECT_EQ(router().currentPage(), SettingsPage::appRules());
    EXPECT_TRUE(bar.forwardButton()->isEnabled());
    QTest::mouseClick(bar.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(router().currentPage(), SettingsPage::addApplication());
    // Going forward used up the only page ahead.
    EXPECT_FALSE(bar.forwardButton()->isEnabled());

    // A package page: its switch and its "…" menu, whose uninstall asks first.
    router().select(SettingsPage::extensionPackage("pkg.notes"));
    ASSERT_TRUE(bar.switchCapsule()->isVisible());
    EXPECT_TRUE(bar.pageSwitch()->isChecked());
    bar.pageSwitch()->click();
    // Switching off takes effect at once and needs no confirmation.
    EXPECT_EQ(memory.store.get(core::SettingKeys::disabledPackages()), std::set<std::string>{"pkg.notes"});
    EXPECT_FALSE(bar.pageSwitch()->isChecked());
    // On again trusts the package's code: asked first, and the switch waits for the answer.
    bar.pageSwitch()->click();
    ASSERT_TRUE(router().notice().get());
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    // The rest of the title is left open.
    EXPECT_EQ(router().notice().get()->title.rfind("Enable and trust", 0), 0u) << router().notice().get()->title;
    EXPECT_FALSE(bar.pageSwitch()->isChecked());
    router().dismissNotice();
    // Dismissing the question counts as a no: the package is still in the disabled set.
    EXPECT_EQ(memory.store.get(core::SettingKeys::disabledPackages()), std::set<std::string>{"pkg.notes"});
    ASSERT_TRUE(bar.moreButton()->isVisible());
    QMenu more;
    bar.fillMoreMenu(more);
    ASSERT_EQ(more.actions().size(), 1);
    EXPECT_EQ(more.actions().front()->text(), "Uninstall Extension");
    EXPECT_TRUE(more.actions().front()->property("destructive").toBool());
    more.actions().front()->trigger();
    ASSERT_TRUE(router().notice().get());
    ASSERT_TRUE(window->view().noticeBanner());
    EXPECT_EQ(window->view().noticeBanner()->content().title, "Uninstall Notes?");
    // The banner carries an effect while it slides in. Waiting until that is gone makes the saved
    // image show it at rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->view().noticeBanner()->graphicsEffect(); }, 5000)) << "slid in";
    bartest::saveArtifact(window->grab().toImage(), "settings-root-uninstall-confirmation");
    // Cancelling has to clear the router's notice as well, since the banner only shows what the
    // router holds.
    window->view().noticeBanner()->cancelButton()->click();
    EXPECT_FALSE(router().notice().get());
}

}  // namespace
