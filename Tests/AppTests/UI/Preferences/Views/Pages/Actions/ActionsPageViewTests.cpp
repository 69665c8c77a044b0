// The Actions page offscreen over a fake catalogue: the item model passes Qt's model tester,
// a switch click changes the binding without a reset, the keyboard drives the outline, the
// placeholder shows for a search without results, and pictures of the page in light and dark.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "AppTests/UI/Preferences/Support/EditorTestSupport.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/ItemModels/OutlineItemModel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionSettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsOutlineView.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ContextualActionsPopover.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ShortcutRecorderControl.hpp"
#include "Support/ManualClock.hpp"

namespace {

using namespace outlinetest;
using app::OutlineItemModel;
using app::QuorinAppearance;

/// Qt's main queue for the whole test, installed before the stores are made.
struct QtQueueScope {
    // Members are built in declaration order, so the application exists before the queue scope
    // that needs it is constructed.
    QCoreApplication& application = testsupport::qtApplication();
    apptest::QtMainQueueScope queue;
};

// GoogleTest builds a fresh fixture for each test, so the catalogue, the switch sets and the
// router start clean. The appearance is the exception: it is a reference to an object that
// outlives the fixture. No page exists until a test calls `makePage`, so a test can still alter
// state before the page reads it.
class ActionsPageViewTest : public testing::Test {
  protected:
    void SetUp() override {
        appearance.apply(QuorinAppearance::light);
        // The order matters beyond display, because the settings row test picks entries by
        // position: index 1 is the group and index 5 is "Count Words". An entry added in front of
        // them shifts both, and one added anywhere may change the top-level row count that the
        // first test expects.
        catalog.list = {
            action("builtin.copy", "Copy"),
            userGroup("vgroup.00000001", "Text Case"),
            action("builtin.upper", "Upper Case"),
            action("builtin.lower", "Lower Case"),
            action("builtin.search", "Search"),
            action("tools.count", "Count Words", packaged("tools", "Writing Tools")),
            action("tools.sort", "Sort Lines", packaged("tools", "Writing Tools")),
            gated("fresh", {core::ExtensionGateReason::NotEnabled{}}),
            aiTools(),
            aiPreset("proofread", "Proofread"),
        };
        // Membership comes from here, not from the entry in the list. The ids must match the
        // entries above, or the two case actions would not be found as the group's children.
        catalog.groupDefs = {{"vgroup.00000001", "Text Case", "textformat", {"builtin.upper", "builtin.lower"}}};
        disabledActions.ids = {"builtin.search"};
    }
    void TearDown() override {
        // The page goes first, while the collaborators it was given are still alive, and before
        // the shared appearance is put back for whichever test runs next.
        page.reset();
        appearance.apply(QuorinAppearance::system);
    }

    // Builds the page over the fixture's fakes and returns it shown and laid out. Uninstalling
    // only records the package id, and work passed to `later` is posted to Qt's event loop, so it
    // runs when events are processed and not inside the call that asked for it.
    app::ActionsPage& makePage() {
        // The new page is constructed before the assignment destroys an earlier one. A test that
        // must not have two pages on the same state resets `page` first, as the picture test does
        // at the end of each pass.
        page = std::make_unique<app::ActionsPage>(app::ActionsPage::Collaborators{
            .catalog = catalog,
            .state = state.state,
            .disabledActionIDs = disabledActions.binding(),
            .disabledPackages = disabledPackages.binding(),
            .observeSwitches = {},
            .enablement = {ai, packages},
            .router = router,
            .uninstallPackage = [this](const std::string& id) { uninstalled.push_back(id); },
            .later = [](std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); },
            .appearance = appearance,
        });
        page->resize(560, 520);
        // The palette is taken from the scheme in force now, so a test must apply its scheme
        // before calling `makePage`. Filling the background makes the page paint that palette's
        // colour behind its children in the pictures.
        page->setPalette(appearance.palette(appearance.effectiveScheme()));
        page->setAutoFillBackground(true);
        page->show();
        // Lets the show, the layout and tasks already posted run, so that row rectangles are
        // settled before a test clicks on them.
        QCoreApplication::processEvents();
        return *page;
    }

    // Looks the row up anew at each use, since a plain `QModelIndex` must not be kept across
    // changes to the model.
    QModelIndex row(const std::string& id) { return page->outline().outlineModel().indexOf(id); }
    // Asks the delegate where it places the part within the row's visual rectangle, so clicks
    // follow the real layout instead of fixed offsets. The point is in viewport coordinates and
    // must be sent to `viewport()`. The row has to be laid out, because a row under a collapsed
    // parent has an empty rectangle.
    QPoint centreOf(app::OutlineRowDelegate::Part part, const std::string& id) {
        auto& outline = page->outline();
        const auto index = row(id);
        return outline.rowDelegate().partRect(*OutlineItemModel::node(index), outline.visualRect(index), part).center();
    }

    // Stays the first member: it is then built before the catalogue and its stores, and destroyed
    // after them.
    QtQueueScope queue;
    app::DesktopAppearance& appearance = kittest::kitAppearance();
    FakeCatalog catalog;
    app::OwnedActionsPageState state;
    FakeSet disabledActions, disabledPackages;
    FakePackages packages;
    // Uses the catalogue's store, so `catalog` has to be declared above it.
    app::AIServiceManager ai{catalog.memory.store};
    app::SettingsRouter router;
    std::vector<std::string> uninstalled;
    std::unique_ptr<app::ActionsPage> page;
};

TEST_F(ActionsPageViewTest, TheItemModelIsSoundAndASwitchClickChangesTheBindingWithoutAReset) {
    auto& p = makePage();
    auto& model = p.outline().outlineModel();
    // The tester checks the model now and again on the signals it emits, so it also covers the
    // clicks below. In fatal mode a broken model rule aborts the process instead of failing one
    // expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Ten catalogue entries give eight top-level rows: the two case actions sit under their group
    // and the preset is not at the top level, which leaves seven, and the "Writing Tools" header
    // adds one.
    ASSERT_EQ(model.rowCount(), 8) << "copy, group, search, header, two commands, gated, AI tools";
    EXPECT_EQ(model.rowCount(row("vgroup.00000001")), 2);
    EXPECT_EQ(model.data(row("builtin.search"), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(row("builtin.copy"), Qt::DisplayRole).toString(), "Copy");

    // A reset would make the view drop its selection, current row and expansion, so one switch has
    // to be reported as a change of data.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    p.outline().scrollToTop();
    QTest::mouseClick(p.outline().viewport(), Qt::LeftButton, {}, centreOf(app::OutlineRowDelegate::Part::toggle, "builtin.copy"));
    EXPECT_TRUE(disabledActions.ids.contains("builtin.copy"));
    EXPECT_EQ(model.data(row("builtin.copy"), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(p.outline().selectionModel()->selectedRows().isEmpty()) << "a click on the switch selects nothing";

    // The chevron opens the action's settings; a header's trash asks before it uninstalls.
    QTest::mouseClick(p.outline().viewport(), Qt::LeftButton, {}, centreOf(app::OutlineRowDelegate::Part::chevron, "builtin.copy"));
    EXPECT_EQ(router.currentPage(), app::SettingsPage::builtinAction("builtin.copy"));
    // The header's row id is "pkg.tools", while the uninstall callback below receives the bare
    // package id "tools".
    QTest::mouseClick(p.outline().viewport(), Qt::LeftButton, {}, centreOf(app::OutlineRowDelegate::Part::trash, "pkg.tools"));
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Uninstall?");
    EXPECT_TRUE(uninstalled.empty());
    router.confirmNotice();
    EXPECT_EQ(uninstalled, (std::vector<std::string>{"tools"}));
}

TEST_F(ActionsPageViewTest, TheKeyboardMovesTogglesOpensAndExpands) {
    auto& p = makePage();
    std::vector<std::string> opened;
    auto& outline = p.outline();
    outline.setFocus();
    outline.setCurrentIndex(row("builtin.copy"));
    QTest::keyClick(&outline, Qt::Key_Down);
    EXPECT_EQ(OutlineItemModel::node(outline.currentIndex())->id, "vgroup.00000001");
    QTest::keyClick(&outline, Qt::Key_Right);
    EXPECT_TRUE(outline.isExpanded(row("vgroup.00000001")));
    EXPECT_TRUE(p.coordinator().expandedNodeIDs().contains("vgroup.00000001"));
    QTest::keyClick(&outline, Qt::Key_Down);
    EXPECT_EQ(OutlineItemModel::node(outline.currentIndex())->id, "builtin.upper");
    QTest::keyClick(&outline, Qt::Key_Space);
    EXPECT_TRUE(disabledActions.ids.contains("builtin.upper"));
    QTest::keyClick(&outline, Qt::Key_Space);
    EXPECT_FALSE(disabledActions.ids.contains("builtin.upper"));
    // "Upper Case" is the group's first member, so Up lands on the group itself and Left then
    // collapses it.
    QTest::keyClick(&outline, Qt::Key_Up);
    QTest::keyClick(&outline, Qt::Key_Left);
    EXPECT_FALSE(outline.isExpanded(row("vgroup.00000001")));
    EXPECT_FALSE(p.coordinator().expandedNodeIDs().contains("vgroup.00000001"));
    QTest::keyClick(&outline, Qt::Key_Return);
    EXPECT_EQ(router.currentPage(), app::SettingsPage::action("vgroup.00000001")) << "a group opens its editor";

    // The header's switch asks Core to trust the package; the gated placeholder reads off.
    outline.setCurrentIndex(row("fresh"));
    EXPECT_EQ(outline.outlineModel().data(row("fresh"), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // With approval refused, the recorded calls must end at the question: a single "confirm fresh"
    // and nothing after it.
    packages.approve = false;
    QTest::keyClick(&outline, Qt::Key_Space);
    EXPECT_EQ(packages.calls, (std::vector<std::string>{"confirm fresh"}));

    // Selection goes to the page's state.
    outline.selectionModel()->select(row("builtin.copy"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline.selectionModel()->select(row("builtin.search"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(state.selectedRowIDs.get().contains("builtin.copy") && state.selectedRowIDs.get().contains("builtin.search"));
    // Two rows are selected but one is now ineligible, so the new group page must be offered
    // "builtin.copy" alone.
    catalog.ineligible = {"builtin.search"};
    p.createGroupFromSelection();
    EXPECT_EQ(router.currentPage(), app::SettingsPage::newGroup({"builtin.copy"}));
}

TEST_F(ActionsPageViewTest, ASearchWithoutResultsShowsThePlaceholderAndThePageIsSavedAsPictures) {
    for (const auto scheme : {QuorinAppearance::light, QuorinAppearance::dark}) {
        SCOPED_TRACE(std::string(toRaw(scheme)));
        appearance.apply(scheme);
        // The state belongs to the fixture and outlives the page, so without this the dark pass
        // would start with the light pass's last query.
        state.query.set("");
        auto& p = makePage();
        EXPECT_FALSE(p.noMatchPlaceholder().isVisible());
        p.outline().expand(row("vgroup.00000001"));
        p.outline().selectionModel()->select(row("builtin.lower"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(p), "settings-actions-" + std::string(toRaw(scheme))));

        state.query.set("upper");
        QCoreApplication::processEvents();
        // Only "Upper Case" matches, yet the one top-level row is its group, kept because a member
        // matches.
        EXPECT_EQ(p.outline().outlineModel().rowCount(), 1);
        EXPECT_TRUE(p.outline().isExpanded(row("vgroup.00000001"))) << "searching expands the groups";
        EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(p), "settings-actions-search-" + std::string(toRaw(scheme))));

        state.query.set(" NOTHING ");
        QCoreApplication::processEvents();
        EXPECT_TRUE(p.noMatchPlaceholder().isVisible());
        EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(p), "settings-actions-nomatch-" + std::string(toRaw(scheme))));

        // The help button opens and closes its popover.
        EXPECT_EQ(p.helpButton().accessibleName(), "About the Actions list");
        p.helpButton().click();
        ASSERT_NE(p.helpPopover(), nullptr);
        EXPECT_TRUE(p.helpPopover()->isVisible());
        // The popover is hidden and not deleted by the second click, which is why it can still be
        // asked for its visibility.
        p.helpButton().click();
        EXPECT_FALSE(p.helpPopover()->isVisible());
        page.reset();
    }
}

TEST_F(ActionsPageViewTest, TheSettingsRowAndTheContextualPopoverWorkAndShowTheirNames) {
    std::vector<std::optional<std::string>> messages;
    // `shortcuts` works on this store and the row reaches `shortcuts` through a callback, so the
    // three are declared in this order and destroyed in reverse.
    core::DefaultSettingsStore hotkeySettings{std::make_shared<core::InMemorySettingsBackend>()};
    app::GlobalShortcuts shortcuts(hotkeySettings, std::make_shared<editortest::RecordingGrabber>());
    ASSERT_TRUE(shortcuts.start());
    auto clock = std::make_shared<testsupport::ManualClock>();
    app::ActionSettingsRow row({.action = catalog.list[5],
                                .disabledActionIDs = disabledActions.binding(),
                                .disabledPackages = disabledPackages.binding(),
                                .onAliasMessage = [&](const auto& m) { messages.push_back(m); },
                                .customizations = catalog.customizationManager,
                                .bindings = catalog.bindingStore,
                                .enablement = {ai, packages},
                                .router = router,
                                .hotkeys = [&] { return &shortcuts; },
                                .clock = clock,
                                .appearance = appearance});
    EXPECT_EQ(row.toggle().accessibleName(), "Enable Count Words");
    EXPECT_EQ(row.configureButton().accessibleName(), "Configure Count Words");
    ASSERT_NE(row.aliasField(), nullptr);
    EXPECT_EQ(row.aliasField()->accessibleName(), "Alias for Count Words");
    // The field holds "w", then "w ", then "w c". The full text is refused with the message, while
    // the store keeps "w".
    QTest::keyClicks(row.aliasField(), "w c");
    EXPECT_EQ(messages.back(), std::string(app::AliasDraft::invalidMessage));
    EXPECT_EQ(catalog.bindingStore.alias("tools.count"), "w") << "the last valid keystroke stays stored";
    // The hotkey is recorded in place and stored under the action's name.
    ASSERT_NE(row.shortcutControl(), nullptr);
    EXPECT_EQ(row.shortcutControl()->button().text(), "Record Shortcut");
    QTest::keyClick(&row.shortcutControl()->button(), Qt::Key_Space);
    ASSERT_NE(row.shortcutControl()->popover(), nullptr);
    QTest::keyPress(row.shortcutControl()->popover(), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    // Time on this clock moves only when told to, so a delay measured on it passes without a real
    // wait. Events are then processed before the stored shortcut is read.
    clock->advance(0.3);
    QCoreApplication::processEvents();
    EXPECT_EQ(shortcuts.shortcut("actionHotkey.tools.count"), (app::Shortcut{'w', app::Shortcut::control | app::Shortcut::alt}));
    EXPECT_EQ(row.shortcutControl()->button().text(), "Ctrl+Alt+W");
    row.toggle().click();
    EXPECT_TRUE(disabledActions.ids.contains("tools.count"));
    EXPECT_FALSE(row.toggle().isChecked());

    // Alias messages, hotkeys and clock are left out here, since the row for a group shows neither
    // field.
    app::ActionSettingsRow group({.action = catalog.list[1],
                                  .disabledActionIDs = disabledActions.binding(),
                                  .disabledPackages = disabledPackages.binding(),
                                  .customizations = catalog.customizationManager,
                                  .bindings = catalog.bindingStore,
                                  .enablement = {ai, packages},
                                  .router = router,
                                  .appearance = appearance});
    EXPECT_EQ(group.aliasField(), nullptr) << "a group has no alias";
    EXPECT_EQ(group.shortcutControl(), nullptr) << "nor a hotkey";

    // This is the only entry the popover gives a switch to, hence exactly one switch below.
    catalog.list.push_back(action("builtin.calculate", "Calculate"));
    app::ContextualActionsPopover popover([this] { return catalog.list; }, catalog.customizationManager,
                                          catalog.memory.store, appearance, {});
    ASSERT_NE(popover.list(), nullptr);
    EXPECT_EQ(popover.list()->height(), 32);
    ASSERT_EQ(popover.switches().size(), 1u);
    EXPECT_EQ(popover.switches()[0]->accessibleName(), "Prioritize Calculate");
    popover.switches()[0]->click();
    // Switching off priority writes to its own setting. The action itself stays enabled, as the
    // check on `disabledActions` confirms.
    EXPECT_EQ(catalog.memory.store.get(core::SettingKeys::disabledContextualActionIDs()),
              (std::set<std::string>{"builtin.calculate"}));
    EXPECT_TRUE(disabledActions.ids.contains("tools.count") && !disabledActions.ids.contains("builtin.calculate"));
    catalog.list.pop_back();
    // The list is a plain vector that announces nothing, so the popover must be told to call its
    // list function again.
    popover.rebuild();
    EXPECT_EQ(popover.list(), nullptr) << "no contextual action: the note alone";
}

}  // namespace
