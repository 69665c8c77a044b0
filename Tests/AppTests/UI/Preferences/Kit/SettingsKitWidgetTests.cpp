// The settings kit's parts offscreen: the banner's keys, sections and cards, the switch and
// its rows, the picker, the hero header and the reorderable list by drag and by keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/QuorinKit/QuorinMotion.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinRowWithControl.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/ReorderableRows.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsHeroHeader.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsNoticeBanner.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsToggleRow.hpp"
#include "QuorinAction/UI/Preferences/Model/RowReordering.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"

namespace {

using namespace app;
using kittest::clickKitWidget;
using kittest::kitAppearance;
using kittest::sendKitKey;

// The appearance object is shared by the whole process, and one test here leaves it light. SetUp
// puts it back to dark so that no test depends on which one ran before it.
class SettingsKitTest : public testing::Test {
  protected:
    void SetUp() override { kitAppearance().apply(QuorinAppearance::dark); }
    DesktopAppearance& appearance = kitAppearance();
};

// A window with a banner above a focusable label, counting the banner's two signals. Both widgets
// are children of the window, which deletes them, so the raw pointers must not be deleted by a
// test. The counters only grow, so each check in a test builds on the ones before it.
struct BannerWindow {
    explicit BannerWindow(SettingsNoticeBanner::Content content) {
        auto* layout = new QVBoxLayout(&window);
        banner = new SettingsNoticeBanner(std::move(content), kitAppearance(), &window);
        field = new QLabel(QStringLiteral("page"), &window);
        // A plain QLabel takes no focus; with this policy it can act as a page control that holds
        // the focus while the banner listens.
        field->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(banner);
        layout->addWidget(field);
        QObject::connect(banner, &SettingsNoticeBanner::dismissed, [this] { ++dismissed; });
        QObject::connect(banner, &SettingsNoticeBanner::confirmed, [this] { ++confirmed; });
        window.resize(1000, 200);
        window.show();
    }
    QWidget window;
    SettingsNoticeBanner* banner;
    QLabel* field;
    int dismissed = 0;
    int confirmed = 0;
};

// Drives one banner by key and by mouse. Return and Enter leave both counters at 0, Escape and the
// cancel button take dismissed to 1 and then 2, and only the click on the confirm button takes
// confirmed to 1.
TEST_F(SettingsKitTest, ConfirmationBannerAsksWithItsVerbAndOnlyEscapeOrItsButtonsAct) {
    BannerWindow shown({"Remove the group", "It goes for good.",
                        SettingsNoticeBanner::Style::destructiveConfirmation, "Delete", true});
    SettingsNoticeBanner& banner = *shown.banner;
    // The heading is made from the verb: "Delete" becomes "Delete?", and the title "Remove the
    // group" is not what is displayed.
    EXPECT_EQ(banner.displayTitle(), QString::fromStdString(core::L("Delete?")));
    ASSERT_NE(banner.confirmButton(), nullptr);
    EXPECT_EQ(banner.closeButton(), nullptr);
    EXPECT_EQ(banner.confirmButton()->text(), QStringLiteral("Delete"));
    EXPECT_TRUE(banner.confirmButton()->isProminent());
    EXPECT_TRUE(banner.accessibleDescription().isEmpty()) << "a confirmation never shows its message";
    EXPECT_LE(banner.cardRect().width(), SettingsNoticeBanner::confirmationMaxWidth);

    // The confirm button is the likeliest place for a stray Return to act, so the focus is put
    // there before the keys are sent.
    banner.confirmButton()->setFocus();
    sendKitKey(banner.confirmButton(), Qt::Key_Return);
    sendKitKey(banner.confirmButton(), Qt::Key_Enter);
    EXPECT_EQ(shown.confirmed, 0) << "Return never confirms";
    EXPECT_EQ(shown.dismissed, 0);

    // The label is a sibling of the banner. An unhandled key passes from the label to the window
    // and would miss the banner, so this needs the banner to listen to the whole window.
    sendKitKey(shown.field, Qt::Key_Escape);
    EXPECT_EQ(shown.dismissed, 1) << "Escape dismisses wherever the focus is in the window";
    clickKitWidget(banner.cancelButton());
    EXPECT_EQ(shown.dismissed, 2);
    clickKitWidget(banner.confirmButton());
    EXPECT_EQ(shown.confirmed, 1);

    // Hiding must also end the listening on the window, or a banner that is out of sight would go
    // on taking Escape from the page.
    banner.hide();
    sendKitKey(shown.field, Qt::Key_Escape);
    EXPECT_EQ(shown.dismissed, 2) << "a hidden banner hears no keys";
}

// A notice differs from a confirmation in its parts: it has a close button, shows its own title
// unchanged and lets a long message add to its height.
TEST_F(SettingsKitTest, PlainNoticeBannerIsWideAndClosesByItsButtonOrEscape) {
    BannerWindow shown({"Could not save", std::string(400, 'x') + " end", SettingsNoticeBanner::Style::error,
                        std::nullopt, false});
    SettingsNoticeBanner& banner = *shown.banner;
    EXPECT_EQ(banner.displayTitle(), QStringLiteral("Could not save"));
    ASSERT_NE(banner.closeButton(), nullptr);
    EXPECT_EQ(banner.closeButton()->accessibleName(), QString::fromStdString(core::L("Dismiss")));
    EXPECT_EQ(banner.closeButton()->toolTip(), QString::fromStdString(core::L("Dismiss")));
    EXPECT_EQ(banner.closeButton()->size(), QSize(20, 20));
    EXPECT_LE(banner.cardRect().width(), SettingsNoticeBanner::noticeMaxWidth);
    EXPECT_GT(banner.heightForWidth(600), banner.heightForWidth(2000) - 1) << "the long message wraps";
    // Same title and style with an empty message, so a difference in height at 600 pixels can only
    // come from the message.
    BannerWindow shortOne({"Could not save", "", SettingsNoticeBanner::Style::error, std::nullopt, false});
    EXPECT_LT(shortOne.banner->heightForWidth(600), banner.heightForWidth(600));

    clickKitWidget(banner.closeButton());
    EXPECT_EQ(shown.dismissed, 1);
    // The count goes from 1 to 2 because the banner is still there: dismissed only reports the
    // wish, and hiding is left to the owner.
    sendKitKey(banner.closeButton(), Qt::Key_Escape);
    EXPECT_EQ(shown.dismissed, 2);

    // With no verb there is nothing to build a question from, so the given title is displayed and
    // the button falls back to "Continue".
    BannerWindow withoutVerb(
        {"Reset everything?", "", SettingsNoticeBanner::Style::destructiveConfirmation, std::nullopt, true});
    EXPECT_EQ(withoutVerb.banner->displayTitle(), QStringLiteral("Reset everything?"));
    EXPECT_EQ(withoutVerb.banner->confirmButton()->text(), QString::fromStdString(core::L("Continue")));
}

// Runs the event loop until the condition holds, or gives up after 10 seconds so that a stuck
// animation fails the test and does not hang it. The condition is checked first, so one that
// already holds returns true without handling any event.
bool pumpKitEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000) return false;
        // The 20 ms is an upper limit for one round: processEvents returns earlier when nothing is
        // pending, and the condition is then checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the same enter and leave twice, first with motion reduced and then animated. The reduced
// half asserts straight after each call; the animated half has to run the event loop before it can
// see the end state.
TEST_F(SettingsKitTest, BannerSlidesInAndOutToItsPlaceOrAtOnceWhenMotionIsReduced) {
    QWidget page;
    page.resize(800, 400);
    page.show();
    // Declared after its parent, so it is destroyed first and takes itself off the page. In the
    // other order the page would try to delete an object on the stack.
    SettingsNoticeBanner banner({"Saved", "", SettingsNoticeBanner::Style::info}, appearance, &page);
    // This geometry is the place the owner chose. Both animations have to end with the banner at
    // (20, 10) again.
    banner.setGeometry(20, 10, 600, banner.heightForWidth(600));
    banner.hide();

    QuorinMotion::setReduceMotion(true);
    banner.enter();
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.pos(), QPoint(20, 10));
    int done = 0;
    // The callback must have run before leave() returns here, because no event is processed
    // between this call and the check that done is 1.
    banner.leave([&] { ++done; });
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(done, 1);

    // The setting is made by a static call and not on this banner, so it has to be switched back
    // before the animated half.
    QuorinMotion::setReduceMotion(false);
    banner.enter();
    EXPECT_TRUE(banner.isVisible());
    // No event has run since enter(), so this sees the first position of the slide.
    EXPECT_LT(banner.y(), 10) << "it starts above its place";
    // Waits for the position and for the removal of the graphics effect, since reaching the place
    // alone does not show that the animation has cleaned up after itself.
    ASSERT_TRUE(
        pumpKitEventsUntil([&] { return banner.pos() == QPoint(20, 10) && !banner.graphicsEffect(); }));
    banner.leave([&] { ++done; });
    // done was left at 1 by the reduced half, so 2 means that this leave() has finished and called
    // back exactly once more.
    ASSERT_TRUE(pumpKitEventsUntil([&] { return done == 2; }));
    EXPECT_FALSE(banner.isVisible());
    EXPECT_EQ(banner.pos(), QPoint(20, 10)) << "the owner's place is kept for the next notice";
}

TEST_F(SettingsKitTest, SectionDrawsDividersBetweenRowsAndNoCardWhenEmpty) {
    struct Case {
        int rows;
        int dividers;
    };
    // Dividers stand between rows, so 3 rows give 2 and 1 row gives none. The empty section is the
    // edge case: it has to give 0, not -1, and hide its card while the header and footer stay
    // visible.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 2}}) {
        SCOPED_TRACE(c.rows);
        QuorinSection section(std::string("Updates"), std::string("Checked daily."), appearance);
        for (int index = 0; index < c.rows; ++index) section.addRow(new QLabel(QStringLiteral("row")));
        // The height is asked for after the rows are added, so that it includes them.
        section.resize(400, section.sizeHint().height());
        section.show();
        EXPECT_EQ(section.dividerCount(), c.dividers);
        EXPECT_EQ(section.card().isVisible(), c.rows > 0);
        ASSERT_NE(section.header(), nullptr);
        EXPECT_TRUE(section.header()->isVisible());
        EXPECT_TRUE(section.footer()->isVisible());
        // Assistive tools see the header through this interface. It has to be a heading by role,
        // not just a label that looks like one.
        QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(section.header());
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->role(), QAccessible::Heading);
        EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Updates"));
        if (c.rows > 0) {
            // Each row takes at least 44 pixels, so the card with 3 rows is at least 132 high.
            EXPECT_GE(section.card().height(), 44 * c.rows);
        }
    }
    QuorinSection bare(nullptr, nullptr, appearance);
    bare.addRow(new QLabel(QStringLiteral("row")));
    bare.resize(400, 100);
    bare.show();
    EXPECT_EQ(bare.card().y(), 0) << "without a header the card starts at the top";
}

// Follows one switch through Space, a click and a value set by code, with heard collecting what
// the row reports. The first two steps report true and then false; the third changes the state and
// adds nothing.
TEST_F(SettingsKitTest, SwitchTogglesBySpaceAndMouseAndIsACheckBoxNamedByItsRow) {
    SettingsToggleRow row(
        {"Launch at login", "Starts with the session.", std::nullopt, "power", std::nullopt, false}, false,
        appearance);
    row.resize(400, row.sizeHint().height());
    row.show();
    std::vector<bool> heard;
    QObject::connect(&row, &SettingsToggleRow::toggled, [&](bool on) { heard.push_back(on); });
    QuorinToggle& toggle = row.toggle();
    EXPECT_EQ(toggle.focusPolicy(), Qt::StrongFocus);

    // The interface is fetched once and asked again after the key press, so its checked state has
    // to be read from the live switch.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Launch at login"));
    EXPECT_FALSE(accessible->state().checked);

    toggle.setFocus();
    sendKitKey(&toggle, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(row.isOn());
    EXPECT_TRUE(accessible->state().checked);
    clickKitWidget(&toggle);
    EXPECT_FALSE(row.isOn());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    // If setOn reported its value, a page that writes on toggled would write back the value it had
    // just read.
    row.setOn(true);
    EXPECT_TRUE(row.isOn());
    EXPECT_EQ(heard.size(), 2u) << "the page's own value is shown, not reported back";

    // This row type hands its title and subtitle to the switch as name and description, because
    // the switch has no text of its own to be read out.
    QuorinToggleRow kitRow("Show Quorlet", std::string("In the bar."), true, appearance);
    EXPECT_EQ(kitRow.toggle().accessibleName(), QStringLiteral("Show Quorlet"));
    EXPECT_EQ(kitRow.toggle().accessibleDescription(), QStringLiteral("In the bar."));
}

// Follows one value in both directions. The row is made with true, bind() sets it to the stored
// false, the click writes true to the store, and a later write of false to the store comes back to
// the row.
TEST_F(SettingsKitTest, BoundToggleRowWritesAndFollowsTheSetting) {
    // Made before the store and the row, so it is destroyed after both and outlives whatever they
    // may still have queued.
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    const core::SettingKey<bool> key{"kit.test.toggle", false, 1};
    SettingBinding<bool> binding(store, key);
    SettingsToggleRow row({"Paste after copy"}, true, appearance);
    row.bind(binding);
    EXPECT_FALSE(row.isOn()) << "the stored value wins over the one the row was made with";
    clickKitWidget(&row.toggle());
    EXPECT_TRUE(store.get(key));
    store.set(key, false);
    // The store's change reaches the row through the main queue, so the queue has to run before
    // the row is checked.
    mainQueue.drain();
    EXPECT_FALSE(row.isOn());
}

TEST_F(SettingsKitTest, RowLabelShowsOnlyWhatItIsGiven) {
    SettingsRowLabel bare({"Title"}, appearance);
    EXPECT_FALSE(bare.hasIcon());
    EXPECT_TRUE(bare.subtitle().isEmpty());
    SettingsRowLabel plainWithoutSymbol(
        {"Title", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}, appearance);
    EXPECT_FALSE(plainWithoutSymbol.hasIcon());
    // When both a subtitle key and a ready text are given, the ready text is the one shown.
    SettingsRowLabel both({"Title", "Subtitle key", "Ready text", "gearshape"}, appearance);
    EXPECT_TRUE(both.hasIcon());
    EXPECT_EQ(both.subtitle(), QStringLiteral("Ready text"));

    // Two runs of 600 letters with a space between them, far more than a row 420 pixels wide can
    // hold on one line.
    const std::string longText(600, 'w');
    SettingsRow row({"Title", std::nullopt, longText + " " + longText, "gearshape"},
                    new QuorinButton("Open", QuorinButton::ControlSize::small, appearance), true, appearance);
    EXPECT_TRUE(row.showsChevron());
    // Sets the width first, then asks for the height that fits it. QWidget answers heightForWidth
    // with -1 when it has none to give, and the size hint is used in that case.
    row.resize(420, 10);
    row.resize(420, row.heightForWidth(420) > 0 ? row.heightForWidth(420) : row.sizeHint().height());
    EXPECT_GT(row.height(), 34) << "a long subtitle wraps and the row grows";
    // The control may be null. Such a row still keeps the minimum height of 34.
    SettingsRow shortRow({"Title"}, nullptr, false, appearance);
    EXPECT_GE(shortRow.minimumHeight(), 34);
}

TEST_F(SettingsKitTest, CardShowsItsHeaderAndInfoOnlyWithATitle) {
    // The info symbol belongs to the header, so an info text given without a title has nowhere to
    // go and no symbol is made.
    SettingsCard untitled(std::nullopt, std::string("Ignored"), appearance);
    EXPECT_FALSE(untitled.hasHeader());
    EXPECT_EQ(untitled.infoSymbol(), nullptr);
    SettingsCard titled(std::string("Behaviour"), std::string("How the bar acts."), appearance);
    EXPECT_TRUE(titled.hasHeader());
    ASSERT_NE(titled.infoSymbol(), nullptr);
    EXPECT_EQ(titled.infoSymbol()->toolTip(), QStringLiteral("How the bar acts."));
}

// Draws the same card object under both schemes. The pixel can only differ if the colours are
// looked up again when painting, or refreshed when the scheme changes.
TEST_F(SettingsKitTest, ColoursFollowTheSchemeWithoutRebuilding) {
    SettingsCard card(std::nullopt, std::nullopt, appearance);
    card.addRow(new SettingsRow({"Row"}, nullptr, false, appearance));
    card.resize(300, 60);
    // The middle of the 300 by 60 card, away from its border and corners.
    const QPoint inside(150, 30);
    appearance.apply(QuorinAppearance::dark);
    const QRgb dark = kittest::renderKitWidget(card).pixel(inside);
    appearance.apply(QuorinAppearance::light);
    const QRgb light = kittest::renderKitWidget(card).pixel(inside);
    EXPECT_NE(dark, light);
}

// Works through a picker that starts on "dark": its menu, a repeated choice, a real change, and
// then the two odd set-ups of an unknown value and no options.
TEST_F(SettingsKitTest, PickerChecksTheCurrentOptionAndReportsOnlyAChange) {
    QuorinPicker picker({{"light", "Light"}, {"dark", "Dark"}, {"system", "Auto"}}, "dark", appearance);
    picker.setAccessibleName(QStringLiteral("Appearance"));
    picker.show();
    std::vector<std::string> heard;
    QObject::connect(&picker, &QuorinPicker::selectionChanged,
                     [&](const std::string& value) { heard.push_back(value); });
    EXPECT_EQ(picker.currentTitle(), QStringLiteral("Dark"));
    // Opening by key must not block. A menu run in its own event loop would keep this call from
    // returning, and the checks below would not be reached.
    sendKitKey(&picker, Qt::Key_Return);
    ASSERT_NE(picker.menu(), nullptr);
    const auto items = picker.menu()->actions();
    // Stops the test here if the count is wrong, since the lines below index the list directly.
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    items[1]->trigger();
    EXPECT_TRUE(heard.empty()) << "choosing the selected item changes nothing";
    items[2]->trigger();
    // What is reported is the option's value "system", while the picker's own text becomes the
    // title "Auto".
    EXPECT_EQ(heard, std::vector<std::string>{"system"});
    EXPECT_EQ(picker.currentTitle(), QStringLiteral("Auto"));
    // An open popup grabs mouse and keyboard input, so each menu is closed before the next picker
    // opens its own.
    picker.menu()->close();

    // A value that is not among the options is accepted: the title stays empty and no item is
    // checked.
    QuorinPicker outside({{"light", "Light"}}, "sepia", appearance);
    EXPECT_EQ(outside.currentTitle(), QString());
    outside.openMenu();
    EXPECT_FALSE(outside.menu()->actions().front()->isChecked());
    outside.menu()->close();
    QuorinPicker empty({}, "x", appearance);
    empty.openMenu();
    EXPECT_TRUE(empty.menu()->actions().isEmpty());
    empty.menu()->close();
}

TEST_F(SettingsKitTest, HeroHeaderCutsItsTitleAfterTwoLinesAndSkipsEmptyTexts) {
    const std::string title =
        "A very long title that goes on and on well past the width of two lines of the header";
    SettingsHeroHeader header(
        {SettingsHeroHeader::Symbol{"gearshape.fill", SettingsTint::general}, title, "", ""}, appearance);
    // At a width of 260 the title needs more than two lines, so the second one has to end in an
    // ellipsis, U+2026. The accessible name checked below keeps the full title.
    const QStringList lines = header.titleLines(260);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    // Empty strings must give no lines at all; one blank line would still take up height.
    EXPECT_TRUE(header.subtitleLines(260).isEmpty());
    EXPECT_TRUE(header.footnoteLines(260).isEmpty());
    EXPECT_EQ(header.accessibleName(), QString::fromStdString(title));
    SettingsHeroHeader withTexts(
        {SettingsHeroHeader::Icon{core::ActionIcon::text("Tr"), SettingsTint::store}, "Translate",
         std::string("Into any language."), std::string("From the store.")},
        appearance);
    EXPECT_GT(withTexts.heightForWidth(500), header.heightForWidth(500) - 30);
    EXPECT_EQ(withTexts.accessibleDescription(), QStringLiteral("Into any language.\nFrom the store."));
}

// A list of four 30-pixel rows whose owner records the moves it is told of.
struct ReorderFixture {
    // The three callbacks build a row for an id, name it for assistive tools and receive a move.
    // The last one only records and never calls setIds, so the order changes only when a test does
    // so itself. It captures this, so the fixture has to stay where it was built.
    ReorderFixture()
        : list(
              [](const std::string& id) {
                  auto* label = new QLabel(QString::fromStdString(id));
                  label->setFixedHeight(30);
                  return label;
              },
              [](const std::string& id) { return QString::fromStdString("Row " + id); },
              [this](const std::string& id, int gap) { moves.emplace_back(id, gap); }, kitAppearance()) {
        list.setIds({"a", "b", "c", "d"});
        list.resize(300, list.sizeHint().height());
        list.show();
        // hasFocus() is true only inside the active window, so the keyboard test needs the list to
        // be activated and the resulting events handled.
        QApplication::setActiveWindow(&list);
        QCoreApplication::processEvents();
    }
    // geometry() is in the coordinates of the row's parent, which is also how the tests give
    // positions to the list's drop events.
    QPointF centreOf(const std::string& id) const { return QRectF(list.rowWidget(id)->geometry()).center(); }
    ReorderableRows list;
    std::vector<std::pair<std::string, int>> moves;
};

// Plays a whole drag inside the mouse move. The press and move on row b start it, the runner sends
// enter, move and drop, and the checks after it look at what is left once the drag is over.
TEST_F(SettingsKitTest, DraggedRowReportsItsIdAndGapAndTheListStaysAsItWas) {
    ReorderFixture fixture;
    ReorderableRows& list = fixture.list;
    std::optional<int> gapDuringDrag;
    bool barShown = false;
    bool dropAccepted = false;
    // Takes the place of the system's drag loop, which would wait for real input. The runner owns
    // the mime data and deletes it at its end.
    list.setDragRunner([&](QWidget* target, QMimeData* data, const QPixmap& preview) {
        EXPECT_FALSE(preview.isNull());
        EXPECT_EQ(data->text(), QStringLiteral("b"));
        // Over the lower half of row c: the gap below it.
        const QPointF over = fixture.centreOf("c") + QPointF(0, 5);
        QDragEnterEvent enter(over.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(over.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        // Read before the drop, because the gap and the bar are cleared by the time the drag is
        // over.
        gapDuringDrag = list.insertionGap();
        barShown = list.insertionBar().isVisible();
        // Gaps are counted in the order before the move: 0 is above a, 3 lies between c and d, and
        // 4 is below d. A point 5 pixels under the centre of the 30-pixel row c is in its lower
        // half, hence 3.
        QDropEvent drop(over, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        dropAccepted = drop.isAccepted();
        delete data;
    });
    QWidget* row = list.rowWidget("b");
    const QPointF start(20, 10);
    kittest::sendKitMouse(row, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The move of 40 pixels is well beyond Qt's usual distance for starting a drag; a shorter one
    // could still count as a click.
    kittest::sendKitMouse(row, QEvent::MouseMove, start + QPointF(0, 40), Qt::LeftButton);

    EXPECT_EQ(gapDuringDrag, 3);
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(dropAccepted);
    ASSERT_EQ(fixture.moves.size(), 1u);
    EXPECT_EQ(fixture.moves[0], (std::pair<std::string, int>{"b", 3}));
    EXPECT_EQ(list.ids(), (std::vector<std::string>{"a", "b", "c", "d"})) << "the list never reorders itself";
    EXPECT_FALSE(list.insertionBar().isVisible());
    EXPECT_FALSE(list.draggingID());
    // The gap still counts the moved row itself. With b taken out of a, b, c, d, gap 3 becomes
    // index 2, which gives a, c, b, d.
    EXPECT_EQ(RowReordering::reordering(list.ids(), "b", 3), (std::vector<std::string>{"a", "c", "b", "d"}));
}

TEST_F(SettingsKitTest, TextDraggedInFromElsewhereShowsNoBarAndIsRefused) {
    ReorderFixture fixture;
    ReorderableRows& list = fixture.list;
    QMimeData text;
    // The text equals the id of an existing row, so matching text alone must not be enough for the
    // list to take the drop.
    text.setText(QStringLiteral("b"));
    const QPoint over = fixture.centreOf("c").toPoint();
    QDragEnterEvent enter(over, Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(over), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_FALSE(list.insertionBar().isVisible());
    EXPECT_TRUE(fixture.moves.empty());

    // A drag of this list that ended elsewhere leaves nothing behind for a later foreign drop.
    list.setDragRunner([](QWidget*, QMimeData* data, const QPixmap&) { delete data; });
    QWidget* row = list.rowWidget("a");
    kittest::sendKitMouse(row, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton);
    kittest::sendKitMouse(row, QEvent::MouseMove, {20, 60}, Qt::LeftButton);
    // The same foreign text arrives once more after the list's own drag of row a. If the dragged
    // id were kept after the runner returned, this drop could be taken for that drag.
    QDropEvent late(QPointF(over), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &late);
    EXPECT_FALSE(late.isAccepted());
    EXPECT_TRUE(fixture.moves.empty());
}

// The keyboard uses the same gap numbers as the drag. A row at index i has gaps i and i + 1 around
// it, which would leave it in place, so up reports i - 1 and down reports i + 2.
TEST_F(SettingsKitTest, FocusedRowMovesByAltArrowsAndKeepsFocusAfterTheOwnerReorders) {
    ReorderFixture fixture;
    ReorderableRows& list = fixture.list;
    QWidget* row = list.rowWidget("c");
    EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Row c"));
    row->setFocus();
    sendKitKey(row, Qt::Key_Up, Qt::AltModifier);
    ASSERT_EQ(fixture.moves.size(), 1u);
    // Row c is at index 2, so moving up reports gap 1, the one above b.
    EXPECT_EQ(fixture.moves.back(), (std::pair<std::string, int>{"c", 1}));
    list.setIds(RowReordering::reordering(list.ids(), "c", 1));
    EXPECT_EQ(list.ids(), (std::vector<std::string>{"a", "c", "b", "d"}));
    EXPECT_TRUE(list.rowWidget("c")->hasFocus());

    // The row is looked up again by id, because setIds may have replaced its widget. It is now at
    // index 1, so moving down reports gap 3.
    sendKitKey(list.rowWidget("c"), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(fixture.moves.back(), (std::pair<std::string, int>{"c", 3}));
    sendKitKey(list.rowWidget("a"), Qt::Key_Up, Qt::AltModifier);
    sendKitKey(list.rowWidget("d"), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(fixture.moves.size(), 2u) << "the first row cannot go up nor the last down";
}

}  // namespace
