// The Settings window's views offscreen: the navigation stack's live lower pages, back and
// forward from keys and mouse buttons, the saved frame, and the page scaffolding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <chrono>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Preferences/PreferencesAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/NavigationStackView.hpp"
#include "QuorinAction/UI/Preferences/Views/PreferencesWindow.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsPlaceholderPage.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace {

using app::NavigationStackView;
using app::SettingsPage;
using app::SettingsPath;

// Checks the settings window's views against real widgets on a queue of their own. The fixture
// installs a Qt-backed main queue, and on the way out waits for the workers a test started before
// it restores the old one. The first tests build a bare navigation stack from a page factory and
// change its path directly, while the window tests go through a whole assembly over an in-memory
// store, where the router's path drives the stack. The last one exercises the scaffolding widgets
// alone. Animated changes and layouts settle through the event loop, so checks that depend on them
// wait first.
class PreferencesViewTest : public testing::Test {
protected:
    // The old backend is remembered before the new one replaces it, and the worker count is taken
    // as a baseline, so teardown waits only for what the test added and not for workers that were
    // already running.
    void SetUp() override {
        testsupport::qtApplication();
        previous_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
        workersBefore_ = core::Workers::running();
    }
    void TearDown() override {
        // The pages' workers (package details, update checks) may still be returning: their
        // results reach this queue before it goes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends when the count is back at the baseline or after 20 seconds, so a stuck worker
        // delays the run but can't hang it. Events are processed inside the loop because results
        // arrive through them.
        while (core::Workers::running() > workersBefore_ && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // A last pass for a result posted between the loop's final round and its check of the
        // count, and for tests where the loop never ran.
        QCoreApplication::processEvents();
        apptest::restoreMainQueue(previous_);
    }

    /// A page with a field whose text tells whether it kept its state.
    static QWidget* pageWithField(const SettingsPage& page) {
        // Made without a parent, since the factory doesn't know the stack. The page id becomes the
        // object name, which is how the tests tell which page is on top.
        auto* widget = new QWidget;
        widget->setObjectName(QString::fromStdString(page.id()));
        auto* field = new QLineEdit(widget);
        field->setObjectName("field");
        field->setAccessibleName("Field");
        return widget;
    }

private:
    std::shared_ptr<core::MainQueue::Backend> previous_;
    std::size_t workersBefore_ = 0;
};

TEST_F(PreferencesViewTest, LowerPagesStayAliveHiddenAndOutOfTheFocusChain) {
    QWidget window;
    window.resize(600, 400);
    auto* stack = new NavigationStackView(&pageWithField, &window);
    stack->setGeometry(window.rect());
    window.show();
    // Set without animation, so the page can be asked for on the very next line.
    stack->setPath({SettingsPage::customize()}, false);
    // A QPointer turns null when its widget is deleted, so testing it later tells whether the page
    // is still alive without touching freed memory.
    QPointer<QWidget> bottom = stack->topPage();
    ASSERT_TRUE(bottom);
    bottom->findChild<QLineEdit*>("field")->setText("kept");

    stack->setPath({SettingsPage::customize(), SettingsPage::action("a")}, true);
    // The slide has to end first: until then neither the visibility of the two pages nor the
    // position of the new one is final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->isAnimating(); }, 5000));
    QPointer<QWidget> top = stack->topPage();
    EXPECT_EQ(top->objectName(), "action:a");
    EXPECT_TRUE(bottom) << "the lower page lives on";
    EXPECT_FALSE(bottom->isVisible());
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(top->pos(), QPoint(0, 0));
    // The new page takes the keyboard, and tabbing around never lands in the hidden page.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* topField = top->findChild<QLineEdit*>("field");
    topField->setFocus();
    // Each key goes to whichever widget has the focus at that moment, so the four presses walk
    // along the chain instead of hitting the same field again.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(bottom->isAncestorOf(QApplication::focusWidget()));
    }
    stack->setPath({SettingsPage::customize()}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->isAnimating(); }, 5000));
    // A deletion posted with deleteLater happens only when its event is delivered. Delivering
    // those events here, for all receivers, makes the null check below reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(top) << "a page that leaves the path goes";
    ASSERT_TRUE(bottom);
    EXPECT_TRUE(bottom->isVisible());
    EXPECT_EQ(bottom->pos(), QPoint(0, 0));
    EXPECT_EQ(bottom->graphicsEffect(), nullptr) << "no fade left over";
    EXPECT_EQ(bottom->findChild<QLineEdit*>("field")->text(), "kept");

    // Reduced motion: the same path change, at once.
    stack->setReducedMotion([] { return true; });
    // Animation is still asked for with true, but the callback overrides it, so the new state is
    // checked with no waiting.
    stack->setPath({SettingsPage::customize(), SettingsPage::action("b")}, true);
    EXPECT_FALSE(stack->isAnimating());
    EXPECT_EQ(stack->topPage()->objectName(), "action:b");
    EXPECT_EQ(stack->keys(), (std::vector<std::string>{"customize", "action:b"}));
}

TEST_F(PreferencesViewTest, ScrollAreasOfPagesPaintNoBackground) {
    QWidget window;
    auto* stack = new NavigationStackView(
        [](const SettingsPage&) {
            auto* list = new QListWidget;
            list->addItem("row");
            return static_cast<QWidget*>(list);
        },
        &window);
    stack->setPath({SettingsPage::general()}, false);
    // The cast works only if the stack hands back the very widget the factory made, not a wrapper
    // around it.
    auto* list = qobject_cast<QListWidget*>(stack->topPage());
    ASSERT_TRUE(list);
    // Two things could paint over the window's background: the viewport filling itself, and the
    // Base colour that item views draw beneath their rows. Both have to be off.
    EXPECT_FALSE(list->viewport()->autoFillBackground());
    EXPECT_EQ(list->palette().color(QPalette::Base).alpha(), 0);
}

// Member order matters: the store and the hub come before the assembly because its initialiser
// calls make(), which uses both, and they also outlive it on destruction.
struct WindowFixture {
    preferencestest::MemoryStore memory;
    app::NotificationHub hub;
    std::unique_ptr<app::PreferencesAssembly> assembly = make();

    // Can be called again over the same store, which is how a test acts out closing the settings
    // and opening them anew.
    std::unique_ptr<app::PreferencesAssembly> make() {
        return std::make_unique<app::PreferencesAssembly>(
            app::PreferencesServices{memory.store, hub, core::Clock::system(), [] { return core::ActionList{}; }, nullptr});
    }
};

TEST_F(PreferencesViewTest, BackAndForwardFromKeysAndMouseButtons) {
    WindowFixture f;
    auto& router = f.assembly->controller().router();
    router.select(SettingsPage::about());
    f.assembly->present();
    auto* window = f.assembly->window();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    router.push(SettingsPage::action("x"));
    // (Not the icon picker: without a target it takes itself off the path.)
    router.push(SettingsPage::extensionPackage("p"));
    const auto page = [&] { return router.currentPage(); };

    // The steps form one walk and can't be reordered, as each starts where the last ended. From
    // the path about, x, p they go to x, about, x, p, x and p again.
    const struct {
        const char* name;
        std::function<void()> press;
        SettingsPage expected;
    } steps[] = {
        {"Ctrl+[", [&] { QTest::keyClick(window, Qt::Key_BracketLeft, Qt::ControlModifier); }, SettingsPage::action("x")},
        {"Alt+Left", [&] { QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier); }, SettingsPage::about()},
        {"Ctrl+]", [&] { QTest::keyClick(window, Qt::Key_BracketRight, Qt::ControlModifier); }, SettingsPage::action("x")},
        {"Alt+Right", [&] { QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier); },
         SettingsPage::extensionPackage("p")},
        {"back button",
         [&] {
             // Pressed on a label deep inside the page, so the event has to travel up through the
             // parents before it is handled. The forward button below is pressed on the stack
             // itself.
             auto* label = window->navigationStack().topPage()->findChild<QLabel*>("SettingsPageTitle");
             QTest::mousePress(label, Qt::BackButton);
         },
         SettingsPage::action("x")},
        {"forward button", [&] { QTest::mousePress(&window->navigationStack(), Qt::ForwardButton); },
         SettingsPage::extensionPackage("p")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.press();
        EXPECT_EQ(page(), step.expected);
        // Router and view are compared separately, since the router could move while the stack
        // stayed behind. The last key is the page on top.
        EXPECT_EQ(window->navigationStack().keys().back(), step.expected.id());
    }
    // The walk ends on the package page, yet the title is still that of the path's first page.
    EXPECT_EQ(window->windowTitle(), "About");
}

TEST_F(PreferencesViewTest, ANewWindowTakesTheSavedSizeAndEveryPageHasAPlaceholder) {
    WindowFixture f;
    f.assembly->present(app::PreferenceTab::appRules);
    auto* window = f.assembly->window();
    ASSERT_NE(window, nullptr);
    // Nothing is stored yet, so this is the default size.
    EXPECT_EQ(window->size(), QSize(860, 640));
    EXPECT_EQ(window->minimumSize(), QSize(760, 560));
    EXPECT_EQ(window->windowTitle(), "App Rules");
    window->resize(1000, 700);
    window->close();
    // With no saved frame, value_or gives an empty rectangle, so the comparison fails cleanly
    // instead of reading an empty optional.
    ASSERT_EQ(app::PreferencesWindow::savedFrame(f.memory.store).value_or(QRect()).size(), QSize(1000, 700));

    // The right side runs first, so the second assembly is built before the assignment destroys
    // the first one.
    f.assembly = f.make();
    f.assembly->present();
    EXPECT_EQ(f.assembly->window()->size(), QSize(1000, 700));
    EXPECT_EQ(f.assembly->controller().router().path().get(), SettingsPath{SettingsPage::appRules()})
        << "the remembered pane";
    // Three numbers are too few for a frame, and the next string has a fourth field that isn't a
    // number. Both must read as no frame at all, never as a partly filled rectangle.
    f.memory.store.setRawObject(core::PropertyList("10 20 30"), "VelloqSettingsWindow");
    EXPECT_FALSE(app::PreferencesWindow::savedFrame(f.memory.store));
    f.memory.store.setRawObject(core::PropertyList("10 20 100 x"), "VelloqSettingsWindow");
    EXPECT_FALSE(app::PreferencesWindow::savedFrame(f.memory.store));

    // One placeholder per case, with its title and symbol.
    const SettingsPath all = {SettingsPage::general(), SettingsPage::appearance(), SettingsPage::customize(),
                              SettingsPage::shortcuts(), SettingsPage::appRules(), SettingsPage::about(),
                              SettingsPage::ai(), SettingsPage::extensionPackage("p"), SettingsPage::builtinAction("b"),
                              SettingsPage::customActions(), SettingsPage::action("a"),
                              SettingsPage::newCustomAction(std::nullopt), SettingsPage::newGroup({}),
                              SettingsPage::iconPicker(1), SettingsPage::aiPreset("p"), SettingsPage::aiNewPreset(),
                              SettingsPage::addApplication()};
    for (const auto& page : all) {
        app::SettingsPlaceholderPage placeholder(page);
        // Pages without a fixed title fall back to their id.
        EXPECT_EQ(placeholder.findChild<QLabel*>("SettingsPageTitle")->text().toStdString(),
                  page.staticTitle().value_or(page.id()));
        EXPECT_FALSE(placeholder.findChild<QLabel*>("SettingsPageSymbol")->pixmap().isNull()) << page.id();
    }
}

TEST_F(PreferencesViewTest, ScaffoldingWrapsErrorsCentresPanesAndRowsAreButtons) {
    QScrollArea pane;
    auto* content = new QWidget;
    content->setMinimumHeight(50);
    pane.setWidget(content);
    pane.setWidgetResizable(true);
    // Without scroll bar and frame the viewport is as wide as the pane, which keeps the margin
    // sums below exact.
    pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane.setFrameShape(QFrame::NoFrame);
    app::applySettingsPaneWidth(&pane, 560);
    pane.resize(1000, 300);
    pane.show();
    // The spare width is split evenly: (1000 - 560) / 2 = 220 on each side.
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->contentsMargins().left() == 220; }, 5000));
    EXPECT_EQ(content->contentsMargins().right(), 220);
    pane.resize(500, 300);
    // At 500 the pane is narrower than the 560 limit. The same sum would give -30, so the margin
    // stops at 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->contentsMargins().left() == 0; }, 5000));

    app::SettingsInlineError error(QString("The shortcut is taken by another action. ").repeated(6));
    error.setFixedWidth(240);
    error.show();
    // heightForWidth answers -1 for a widget whose height doesn't depend on its width, hence the
    // fallback to the size hint.
    EXPECT_GT(error.heightForWidth(240) > 0 ? error.heightForWidth(240) : error.sizeHint().height(), 60)
        << "a long message takes several lines";

    int clicks = 0;
    app::SettingsDisclosureRow row(new QLabel("Icon"), "Choose Icon", [&] { ++clicks; });
    row.show();
    // Two pixels from the right edge, far from the icon and the text, so the whole row has to
    // react and not just its labels.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 2, row.height() / 2));
    row.setFocus();
    QTest::keyClick(&row, Qt::Key_Space);
    QTest::keyClick(&row, Qt::Key_Return);
    // One click each from the mouse, Space and Return.
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(row.accessibleName(), "Choose Icon");

    auto* column = new QLabel("Name");
    app::SettingsEditorPage editor(column, new QLabel("Footer"));
    editor.resize(900, 400);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_LE(editor.column()->width(), 560);
    // A column of 560 centred in 900 starts at 170. The looser bound leaves room for a narrower
    // column or extra margins.
    EXPECT_GT(editor.column()->x(), 100) << "centred";
    bartest::saveArtifact(error.grab().toImage(), "inline-error");
}

}  // namespace
