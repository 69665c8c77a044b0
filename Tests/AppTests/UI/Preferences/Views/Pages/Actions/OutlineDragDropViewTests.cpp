// The outline's drag and drop and context menu offscreen: drags started by the mouse go through
// the model's MIME data and the view's own drop handling and land as the drop rules say (a new
// group, into a group, out to the top), with the landing drawn; the context menu lists the
// clicked row's items, Ctrl+D duplicates, and Delete waits for the confirmation.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Text.hpp"
#include "AppTests/UI/Preferences/Support/OutlineTestSupport.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/ItemModels/OutlineItemModel.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsOutlineView.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPage.hpp"

namespace outlinedragtest {

using namespace outlinetest;
using app::OutlineItemModel;
using app::QuorinAppearance;
using Calls = std::vector<std::string>;

// Runs the Actions page over in-memory fakes and checks what a drag or a menu choice asks of Core.
// The page and both fakes share one catalogue: an arranging call is written down as text and
// usually changes that catalogue too, and the outline is rebuilt from it. A test calls
// `makePage()` first, since the row and mouse helpers reach the outline through the page. Mouse
// moves make the view start a drag, and the replaced drag runner delivers enter, move and drop
// before the mouse helper returns.
struct QtQueueScope {
    QCoreApplication& application = testsupport::qtApplication();
    apptest::QtMainQueueScope queue;
};

std::string text(const std::vector<std::string>& ids) { return core::text::join(ids, ","); }

/// Core's arranging over the fake catalogue: each call is recorded and changes the lists as
/// Core would, so the outline rebuilds from them.
class FakeArranging final : public app::CatalogueArranging {
  public:
    explicit FakeArranging(FakeCatalog& catalog) : catalog_(catalog) {}
    Calls calls;

    const core::ActionList& arrangedActions() const override { return catalog_.list; }
    std::vector<std::string> memberActionIDs(const std::string& id) const override {
        for (const auto& g : catalog_.groupDefs) {
            if (g.id == id) return g.memberActionIDs;
        }
        return {};
    }
    // Recorded without reordering anything, so the catalogue keeps its old member order after this
    // call.
    void setExtensionGroupMemberOrder(const std::string& id, const std::vector<std::string>& members) override {
        calls.push_back("order " + id + " " + text(members));
    }
    void addToGroup(const std::string& a, const std::string& g, std::optional<std::ptrdiff_t> index) override {
        calls.push_back("add " + a + " " + g + " " + (index ? std::to_string(*index) : "end"));
        // Goes first so that the action sits in one group at most, and so that the index counts
        // the members left after the removal: moving the first of two members to index 1 puts it
        // last.
        takeOut(a);
        for (auto& def : catalog_.groupDefs) {
            if (def.id != g) continue;
            auto& m = def.memberActionIDs;
            // An index equal to the size still inserts at the end, and a larger one or none falls
            // back there. Index 1 in {trim, title} gives {trim, copy, title}.
            m.insert(index && *index <= static_cast<std::ptrdiff_t>(m.size()) ? m.begin() + *index : m.end(), a);
        }
    }
    void removeFromGroup(const std::string& a, const std::string& g) override {
        calls.push_back("remove " + a + " " + g);
        // Takes the action out of whichever group holds it, whatever `g` says. The flat list still
        // has the action, so it is a top-level row again; its place there is left to
        // `moveActions`.
        takeOut(a);
    }
    std::optional<std::string> createGroup(const std::string& title, const std::string& icon,
                                           const std::vector<std::string>& members) override {
        calls.push_back("create " + title + " " + icon + " " + text(members));
        // Must come before the new definition is stored, or the members would be taken out of the
        // new group too.
        for (const auto& m : members) takeOut(m);
        // Numbered from the definitions already there: with one group present the new one is
        // vgroup.00000002, the id the drag test looks up. The eight-digit form holds for up to
        // nine groups.
        const std::string id = "vgroup.0000000" + std::to_string(catalog_.groupDefs.size() + 1);
        catalog_.groupDefs.push_back({id, title, icon, members});
        catalog_.list.insert(catalog_.list.begin(), userGroup(id, title));
        return id;
    }
    bool moveActions(const std::set<std::size_t>& from, std::size_t to) override {
        std::string positions;
        for (const auto p : from) positions += std::to_string(p) + " ";
        calls.push_back("move " + positions + "to " + std::to_string(to));
        core::ActionList moved, rest;
        std::size_t before = 0;
        for (std::size_t i = 0; i < catalog_.list.size(); ++i) {
            (from.contains(i) ? moved : rest).push_back(catalog_.list[i]);
            // Turns `to`, which counts positions before anything is taken out, into a position
            // among the entries that stay: moving 0 to 3 passes over 1 and 2, so `before` is 2 and
            // the action lands right after them. A `to` past the end appends.
            if (i < to && !from.contains(i)) ++before;
        }
        rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(before), moved.begin(), moved.end());
        catalog_.list = rest;
        return true;
    }
    void ungroup(const std::string& id) override {
        calls.push_back("ungroup " + id);
        // Only the definition and the group's own row go; the members are already in the flat list
        // and so return to the top level.
        std::erase_if(catalog_.groupDefs, [&](const auto& g) { return g.id == id; });
        std::erase_if(catalog_.list, [&](const auto& a) { return a->id() == id; });
    }

  private:
    void takeOut(const std::string& a) {
        for (auto& def : catalog_.groupDefs) std::erase(def.memberActionIDs, a);
    }
    FakeCatalog& catalog_;
};

/// Delete and Duplicate, recorded.
class FakeCommands final : public app::ActionCommandsPort {
  public:
    explicit FakeCommands(FakeCatalog& catalog) : catalog_(catalog) {}
    Calls calls;
    const core::ActionList& actions() const override { return catalog_.list; }
    const std::vector<core::ActionGroupDef>& groups() const override { return catalog_.groupDefs; }
    // Recorded only: unlike with the arranging fake, the group stays in the catalogue.
    void ungroup(const std::string& id) override { calls.push_back("ungroup " + id); }
    void deleteCustomAction(const std::string& id) override { calls.push_back("delete " + id); }
    std::optional<std::string> duplicateCustomAction(const std::string& id) override {
        calls.push_back("duplicate " + id);
        return id + ".copy";
    }
    // Leaves no trace in `calls`, so a comparison of the whole list after Ctrl+D sees the
    // duplicate alone.
    void insertActionOrderAfter(const std::string&, const std::string&) override {}
    void addToGroup(const std::string&, const std::string&, std::optional<std::ptrdiff_t>) override {}
    void resetOverride(const std::string&) override {}
    void resetHotkey(const std::string&) override {}
    void clearConfigurationRequest(const std::string&) override {}
    std::filesystem::path extensionsDirectory() const override { return "/nonexistent/extensions"; }
    void uninstallExtension(const std::string& id, UninstallCompletion done) override {
        calls.push_back("uninstall " + id);
        done(std::make_exception_ptr(core::Error("ExtensionManager", 404, "none")));
    }
    void duplicateExtension(const std::string&, DuplicateCompletion) override {}
    void extensionsDidChange() override {}
    void notifyError(const std::string& title, const std::string&) override { calls.push_back("notice " + title); }

  private:
    FakeCatalog& catalog_;
};

class OutlineDragDropTest : public testing::Test {
  protected:
    void SetUp() override {
        appearance.apply(QuorinAppearance::light);
        // A flat list in which the group's two members have entries of their own; the definition
        // below is what puts them inside the group.
        catalog.list = {
            action("builtin.copy", "Copy"),
            action("builtin.upper", "Upper Case"),
            action("builtin.lower", "Lower Case"),
            userGroup("vgroup.00000001", "Text Tools"),
            action("builtin.trim", "Trim"),
            action("builtin.title", "Title Case"),
            action("custom.note", "Note", {.source = Chrome::Source::custom()}),
        };
        catalog.groupDefs = {{"vgroup.00000001", "Text Tools", "folder", {"builtin.trim", "builtin.title"}}};
    }
    void TearDown() override {
        // The page goes first, while the appearance and the fakes it refers to are still in place.
        // The appearance object is shared beyond this fixture, so it is put back to the system
        // setting.
        page.reset();
        appearance.apply(QuorinAppearance::system);
    }

    app::ActionsPage& makePage() {
        // `later` posts to the event loop through a zero timer, so work the page puts off runs
        // only when events are processed; `drag` does that before it returns.
        page = std::make_unique<app::ActionsPage>(app::ActionsPage::Collaborators{
            .catalog = catalog,
            .state = state.state,
            .disabledActionIDs = disabled.binding(),
            .disabledPackages = packagesOff.binding(),
            .observeSwitches = {},
            .enablement = {ai, packages},
            .router = router,
            .uninstallPackage = {},
            .later = [](std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); },
            .appearance = appearance,
            .arranging = &arranging,
            .commands = commands,
        });
        page->resize(560, 520);
        page->setPalette(appearance.palette(appearance.effectiveScheme()));
        page->setAutoFillBackground(true);
        page->show();
        QCoreApplication::processEvents();
        return *page;
    }

    app::ActionsOutlineTableView& outline() { return page->outline(); }
    QModelIndex row(const std::string& id) { return outline().outlineModel().indexOf(id); }
    /// A point of a row: its middle, or just inside its top or bottom edge.
    enum class At { middle, top, bottom };
    QPoint pointOf(const std::string& id, At at = At::middle) {
        // A row inside a collapsed group has no rectangle, so tests expand the group before they
        // aim at a member.
        const QRect r = outline().visualRect(row(id));
        // For a row from y 100 with height 30 this gives 114, 102 or 127; the two pixels keep the
        // point inside the row yet near enough to the edge to mean between rows.
        const int y = at == At::middle ? r.center().y() : at == At::top ? r.top() + 2 : r.bottom() - 2;
        return {r.left() + 60, y};
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, outline().viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(outline().viewport(), &event);
    }

    /// Drags the row `from` with the mouse to `to`: the view starts the drag; the runner plays
    /// the drag's enter, move and drop there, calling `whileHovering` before the drop.
    void drag(const std::string& from, QPoint to, const std::function<void()>& whileHovering = {}) {
        auto* viewport = outline().viewport();
        bool ran = false;
        // Stands in for the platform's drag loop and runs inside the mouse move that starts the
        // drag. It holds this call's locals by reference, so each `drag` sets a new one before it
        // presses.
        outline().setDragRunner([&](QMimeData* data, const QPixmap&) {
            ran = true;
            // The runner takes over the data, which must live until the drop has been handled,
            // since all three events point to it.
            std::unique_ptr<QMimeData> owned(data);
            QDragEnterEvent enter(to, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(to, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            // The move has set the landing by now and the drop will clear it, so this is the
            // moment to check or picture it.
            if (whileHovering) whileHovering();
            QDropEvent drop(QPointF(to), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
        });
        const QPoint start = pointOf(from);
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Too short to be a drag; the next move exceeds the start distance, for example 18 pixels
        // down where that is 10.
        mouse(QEvent::MouseMove, start + QPoint(2, 2), Qt::LeftButton);
        mouse(QEvent::MouseMove, start + QPoint(4, QApplication::startDragDistance() + 8), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);
        // Without this a drag that never began would pass a test that expects no calls, such as
        // the refused group on a group.
        ASSERT_TRUE(ran) << "the view started no drag from " << from;
        QCoreApplication::processEvents();
    }

    // Declared first so that the application and the queue exist before the members below and
    // outlast them.
    QtQueueScope queue;
    app::DesktopAppearance& appearance = kittest::kitAppearance();
    FakeCatalog catalog;
    FakeArranging arranging{catalog};
    std::shared_ptr<FakeCommands> commands = std::make_shared<FakeCommands>(catalog);
    app::OwnedActionsPageState state;
    FakeSet disabled, packagesOff;
    FakePackages packages;
    app::AIServiceManager ai{catalog.memory.store};
    app::SettingsRouter router;
    std::unique_ptr<app::ActionsPage> page;
};

TEST_F(OutlineDragDropTest, TheDragCarriesEveryDraggedIdInRowOrderAsOneRecord) {
    makePage();
    auto& model = outline().outlineModel();
    std::unique_ptr<QMimeData> data(model.mimeData({row("builtin.lower"), row("builtin.copy")}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{"com.velloq.action-id"}) << "nothing else is written";
    EXPECT_EQ(data->data("com.velloq.action-id"), QByteArray(R"(["builtin.copy","builtin.lower"])"));
    EXPECT_EQ(OutlineItemModel::draggedIDs(data.get()), (std::vector<std::string>{"builtin.copy", "builtin.lower"}));

    // While searching, nothing drags.
    state.query.set("case");
    QCoreApplication::processEvents();
    // The query occurs in the title "Upper Case", so the row can still be a match; what goes is
    // the drag flag.
    EXPECT_FALSE(model.flags(row("builtin.upper")) & Qt::ItemIsDragEnabled);
}

TEST_F(OutlineDragDropTest, MouseDragsLandWhereTheRulesSay) {
    makePage();
    // Onto a standalone action: a new group of the target and the dragged action, open.
    drag("builtin.lower", pointOf("builtin.upper"), [&] {
        ASSERT_TRUE(outline().dropLanding());
        EXPECT_EQ(outline().dropLanding()->row, OutlineItemModel::node(row("builtin.upper")));
        // -1 means on the row itself and not at a position between its children.
        EXPECT_EQ(outline().dropLanding()->childIndex, -1);
    });
    EXPECT_EQ(arranging.calls, (Calls{"create New Group folder builtin.upper,builtin.lower"}));
    ASSERT_TRUE(row("vgroup.00000002").isValid());
    EXPECT_TRUE(outline().isExpanded(row("vgroup.00000002")));
    EXPECT_EQ(outline().outlineModel().rowCount(row("vgroup.00000002")), 2);
    EXPECT_FALSE(outline().dropLanding()) << "the landing goes with the drop";

    // Between the members of a group: it joins there.
    arranging.calls.clear();
    outline().expand(row("vgroup.00000001"));
    // The top edge of the second member means the gap before it, hence index 1.
    drag("builtin.copy", pointOf("builtin.title", At::top));
    EXPECT_EQ(arranging.calls, (Calls{"add builtin.copy vgroup.00000001 1"}));

    // A member above the first top-level row: out of its group, to the top.
    arranging.calls.clear();
    outline().expand(row("vgroup.00000001"));
    // The new group was put at the front of the list, so the gap above it is position 0 of the top
    // level, which has no parent row.
    drag("builtin.trim", pointOf("vgroup.00000002", At::top), [&] {
        ASSERT_TRUE(outline().dropLanding());
        EXPECT_EQ(outline().dropLanding()->row, nullptr);
        EXPECT_EQ(outline().dropLanding()->childIndex, 0);
        EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(*page), "settings-actions-drag-line-light"));
    });
    // Leaving the group and moving to the front are two calls; for the second the test checks the
    // outcome, the first row of the tree.
    ASSERT_EQ(arranging.calls.size(), 2u);
    EXPECT_EQ(arranging.calls[0], "remove builtin.trim vgroup.00000001");
    EXPECT_EQ(outline().outlineModel().tree().front()->id, "builtin.trim");

    // A group onto a group is refused: nothing is called, nothing lands.
    arranging.calls.clear();
    outline().collapse(row("vgroup.00000001"));
    // The drag does start and the drop is sent; it is the move that finds no landing.
    drag("vgroup.00000002", pointOf("vgroup.00000001"), [&] { EXPECT_FALSE(outline().dropLanding()); });
    EXPECT_TRUE(arranging.calls.empty());
}

TEST_F(OutlineDragDropTest, TheContextMenuListsTheRowsItemsAndRunsThem) {
    makePage();
    auto& view = outline();
    const auto titles = [&] {
        QStringList shown;
        for (auto* a : view.contextMenu()->actions()) shown << (a->isSeparator() ? "-" : a->text());
        return shown;
    };
    // A secondary click on empty space opens nothing.
    view.openContextMenu({}, QPoint(10, 10));
    EXPECT_EQ(view.contextMenu(), nullptr);

    view.openContextMenu(row("vgroup.00000001"), view.viewport()->mapToGlobal(pointOf("vgroup.00000001")));
    ASSERT_NE(view.contextMenu(), nullptr);
    EXPECT_EQ(titles(), (QStringList{"Configure Group\u2026", "-", "Ungroup"}));
    EXPECT_EQ(state.selectedRowIDs.get(), (std::set<std::string>{"vgroup.00000001"})) << "the clicked row is selected";
    view.contextMenu()->close();

    // A custom action: Duplicate with its key, and Delete after the confirmation.
    view.openContextMenu(row("custom.note"), view.viewport()->mapToGlobal(pointOf("custom.note")));
    ASSERT_NE(view.contextMenu(), nullptr);
    const auto actions = view.contextMenu()->actions();
    // Gives null for a title that is not in the menu, so the assertion below can name the titles
    // shown.
    const auto find = [&](const QString& title) {
        const auto at = std::find_if(actions.begin(), actions.end(), [&](auto* a) { return a->text() == title; });
        return at == actions.end() ? nullptr : *at;
    };
    ASSERT_TRUE(find("Duplicate") && find("Delete")) << titles().join("|").toStdString();
    EXPECT_EQ(find("Duplicate")->shortcut(), QKeySequence("Ctrl+D"));
    QPixmap menuPicture = view.contextMenu()->grab();
    EXPECT_TRUE(bartest::saveArtifact(menuPicture.toImage(), "settings-actions-menu-offscreen"));
    find("Delete")->trigger();
    ASSERT_TRUE(router.notice().get());
    EXPECT_EQ(router.notice().get()->title, "Delete?");
    EXPECT_TRUE(commands->calls.empty()) << "nothing goes before the confirmation";
    router.confirmNotice();
    // The command may come only after events have run, so it is waited for, at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !commands->calls.empty(); }, 10000));
    EXPECT_EQ(commands->calls.front(), "delete custom.note");
    view.contextMenu()->close();

    // Emptied so that the wait below cannot be met by the earlier delete.
    commands->calls.clear();
    view.setFocus();
    view.setCurrentIndex(row("custom.note"));
    // Sent to the view with the menu closed: the key works on the current row and does not need
    // the menu.
    QTest::keyClick(&view, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !commands->calls.empty(); }, 10000));
    EXPECT_EQ(commands->calls, (Calls{"duplicate custom.note"}));
}

}  // namespace outlinedragtest
