// The sub-bar's content, the toast and the tooltip offscreen: what they report and how they look.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEnterEvent>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/PopupTooltipView.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarContentView.hpp"
#include "QuorinAction/UI/Popup/Views/ToastView.hpp"
#include "QuorinAction/UI/Popup/Views/TooltipTiming.hpp"

namespace {

using app::PopupHoverTarget;
using Intent = core::ActionResultDelivery::ClickIntent;
using namespace bartest;

// A fixed look, so results don't depend on the desktop's settings. Motion is reported as reduced
// and the scheme as light, which keeps the saved images the same from one run to the next.
class LightLook final : public app::PopupDesktopLook {
public:
    bool isDark() const override { return false; }
    bool reduceMotion() const override { return true; }
    bool reduceTransparency() const override { return false; }
};

// Renders a widget that was never shown. No layout has sized it, so it takes its own size hint
// first; set the content before calling this, or the image has the size of the old content.
QImage grab(QWidget& widget) {
    widget.resize(widget.sizeHint());
    return widget.grab().toImage();
}

// Members are built before SetUp creates the application, so no widget may be a member here; each
// test makes its views as locals. Being locals, they are also destroyed before the store,
// presenter and journal their callbacks refer to.
class PopupPanelViewsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }
    core::ScopedMainQueue mainQueue;
    PlainPresenter presenter;
    std::shared_ptr<LightLook> look = std::make_shared<LightLook>();
    app::PopupModeStore store;
    std::vector<std::string> journal;
};

TEST_F(PopupPanelViewsTest, SubBarPagesMembersAndReportsClicksInOrder) {
    app::SubBarContentView view(app::PopupBarWidget::Environment{
        .presenter = &presenter, .measurer = nullptr, .look = look, .customIconsDirectory = {}, .accent = {}});
    // The three kinds of action come first, so they are sub-actions 0, 1 and 2 on the first page.
    // The 20 fillers bring the total to 23, enough to overflow onto a second page.
    core::ActionList members{plain("m.copy"), loading("m.slow"), inlineAction("m.calc")};
    for (int i = 0; i < 20; ++i) members.push_back(plain("m" + std::to_string(i)));
    // Stored before setContent, so the inline action already has its value when the bar is laid
    // out.
    store.setInlineResult("m.calc", "7");
    app::SubBarViewCallbacks c;
    // The callbacks append to one journal rather than to counters, so a test can compare the order
    // across different callbacks as well as the calls themselves.
    c.onClickIntent = [&] {
        journal.push_back("clickIntent");
        return Intent::primary;
    };
    c.onWillPerformAction = [&](const core::ActionPtr& a, Intent) { journal.push_back("willPerform " + a->id()); };
    c.onActionPerformed = [&](const std::string& id) { journal.push_back("performed " + id); };
    c.onRunLoadingAction = [&](const core::ActionPtr& a, Intent) { journal.push_back("runLoading " + a->id()); };
    c.onRunAction = [&](const core::ActionPtr& a, Intent) { journal.push_back("run " + a->id()); };
    c.onResult = [&](const core::ActionResult& r) {
        // std::get throws if the result holds another alternative, so anything but text also fails
        // the test.
        journal.push_back("result " + std::get<core::result::Text>(r).text);
    };
    c.onPaginationAnchor = [&](app::PopupHorizontalAnchor) { journal.push_back("anchor"); };
    c.onContentSizeChange = [&](core::Size) { journal.push_back("size"); };
    c.onShowTooltip = [&](const std::string& text, core::Rect, const std::string&, bool) {
        journal.push_back("tooltip " + text);
    };
    c.onHideTooltip = [&] { journal.push_back("hideTooltip"); };
    view.setContent(members, "light", app::PopupColorScheme::light, 1, {}, store, 3, c);
    EXPECT_EQ(view.totalPages(), 2);
    // On the first page the next-page chevron comes after the buttons, as the last element.
    EXPECT_EQ(view.elements().back().target, PopupHoverTarget::chevron("chevron.right.sub"));
    EXPECT_TRUE(saveArtifact(grab(view), "sub-bar"));

    struct Case {
        const char* name;
        int index;
        std::vector<std::string> expected;
    };
    // The kind of action decides the path of a click. A regular one is reported as performed
    // before it is run. A loading one goes straight to its own callback, with no willPerform or
    // performed. An inline one hands over its stored "7" as a result and is not run.
    const Case cases[] = {
        {"regular", 0, {"clickIntent", "willPerform m.copy", "performed m.copy", "run m.copy"}},
        {"loading", 1, {"clickIntent", "runLoading m.slow"}},
        {"inline with its value", 2, {"clickIntent", "willPerform m.calc", "performed m.calc", "result 7"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Setting the content, painting and the previous row may all have logged something, so
        // each click starts from an empty journal.
        journal.clear();
        view.click(PopupHoverTarget::subAction(row.index));
        EXPECT_EQ(journal, row.expected);
    }
    // As a screen reader sees it: a tool bar of push buttons named as the members, an inline
    // result with its value; pressing one clicks it.
    auto* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::ToolBar);
    // Each element, chevron included, is one accessible child in the same order. That is why child
    // 0 is the first button and the last child is the chevron.
    ASSERT_EQ(accessible->childCount(), static_cast<int>(view.elements().size()));
    EXPECT_EQ(accessible->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), "m.copy");
    EXPECT_EQ(accessible->child(2)->text(QAccessible::Name), "m.calc: 7");
    EXPECT_EQ(accessible->child(accessible->childCount() - 1)->text(QAccessible::Name), "Next page");
    journal.clear();
    // The press must take the same path as a click with the mouse, so the journal is compared with
    // the first case's. It is read at once, without processing events: the action runs inside
    // doAction.
    accessible->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(journal, cases[0].expected);

    journal.clear();
    // The frame is looked up while the first page is showing and dereferenced directly, so the
    // target has to be on the current page.
    view.setPointerLocation(view.frameOf(PopupHoverTarget::subAction(0))->center());
    EXPECT_EQ(journal, (std::vector<std::string>{"tooltip m.copy"}));
    EXPECT_TRUE(saveArtifact(grab(view), "sub-bar-hovered"));
    journal.clear();
    // Paging may also report a size or hide the tooltip, so only the first entry is checked: the
    // anchor has to be reported before the layout it refers to changes.
    view.click(PopupHoverTarget::chevron("chevron.right.sub"));
    EXPECT_EQ(journal.front(), "anchor") << "the anchor before the page changes";
    EXPECT_EQ(view.currentPage(), 1);
    EXPECT_EQ(view.elements().back().target, PopupHoverTarget::chevron("chevron.left.sub"))
        << "the last page has only the previous chevron, after the buttons";
}

TEST_F(PopupPanelViewsTest, ToastShowsCancelTaskOnHoverAtTheSameWidthAndCancelsOnAClick) {
    app::ToastView toast(look, [] { return QColor(0x34, 0x99, 0xFF); });
    toast.setInset(8);
    toast.setToast({"Copied to the clipboard", core::StatusFeedback::Style::success, "checkmark", false, false});
    EXPECT_EQ(toast.displayedText(), "Copied to the clipboard");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&toast)->text(QAccessible::Name), "Copied to the clipboard");
    EXPECT_TRUE(saveArtifact(grab(toast), "toast-plain"));

    int cancels = 0;
    std::vector<bool> hovers;
    const std::string message = "Run";
    // "Run" is much narrower than "Cancel Task". The longer label's width is worked out beforehand
    // and passed as the reserve, so the toast needn't grow when the label swaps under the pointer.
    const double reserved = std::ceil(
        toast.surfaceSize().width() * 0 + app::ToastView::textWidth("Cancel Task", 3) + 16 + 6 + 22);
    toast.setToast({message, core::StatusFeedback::Style::info, std::nullopt, true, false}, [&] { ++cancels; }, reserved,
                   [&](bool h) { hovers.push_back(h); });
    EXPECT_TRUE(saveArtifact(grab(toast), "toast-loading"));
    // Taken before the pointer enters, to compare with the width under hover.
    const auto width = toast.surfaceSize().width();
    // Events are sent straight to the widget, which needs neither a shown window nor a real
    // pointer. The local, window and global positions can all be the same because the toast has no
    // parent.
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
    QApplication::sendEvent(&toast, &enter);
    EXPECT_EQ(toast.displayedText(), "Cancel Task");
    EXPECT_EQ(toast.surfaceSize().width(), width) << "the reserved width holds under hover";
    EXPECT_TRUE(saveArtifact(grab(toast), "toast-hovered-cancel"));
    // No press is sent first: the release alone triggers the cancel.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&toast, &release);
    EXPECT_EQ(cancels, 1);
    // Leaving must undo both effects of entering: the listener hears false after true, and the
    // label returns to the message.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&toast, &leave);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    EXPECT_EQ(toast.displayedText(), "Run");

    // A long message is cut to 40 characters in all: of 60 letters, 39 stay and the ellipsis takes
    // the last place.
    toast.setToast({std::string(60, 'x'), core::StatusFeedback::Style::error, "xmark", false, false});
    EXPECT_EQ(toast.displayedText(), std::string(39, 'x') + "…");
}

TEST_F(PopupPanelViewsTest, ToastClickGoesToCancelWhenCancellableElseALeftClickToTheClickCallback) {
    struct Case {
        std::string name;
        bool loading;
        Qt::MouseButton button;
        int cancels;
        int clicks;
    };
    // Cancelling wins over the click callback. Without a cancellable task a left click reaches the
    // click callback, while a right click reaches neither.
    const std::vector<Case> cases = {
        {"cancellable loading toast", true, Qt::LeftButton, 1, 0},
        {"kept toast, left click", false, Qt::LeftButton, 0, 1},
        {"kept toast, right click", false, Qt::RightButton, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::ToastView toast(look, [] { return QColor(0x34, 0x99, 0xFF); });
        int cancels = 0;
        int clicks = 0;
        // Both callbacks are supplied in every case, so the counters show which one the toast
        // chose, not which one it was given.
        toast.setToast({"Saved", core::StatusFeedback::Style::info, std::nullopt, c.loading, !c.loading},
                       [&] { ++cancels; }, std::nullopt, {}, [&] { ++clicks; });
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), QPointF(20, 10), c.button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&toast, &release);
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// A cancel that hides the toast replaces the callback it runs in; what it holds stays alive to
// its end (the sanitizer build catches a freed capture).
TEST_F(PopupPanelViewsTest, ACancelThatClearsTheToastRunsToItsEnd) {
    app::ToastView toast(look, [] { return QColor(0x34, 0x99, 0xFF); });
    std::vector<std::string> calls;
    const std::string afterwards = "cancelled after clearing";
    // The text is captured by value and so lives inside the callback object. Reading it after the
    // nested setToast touches memory that would already be freed if the toast destroyed the
    // callback while running it.
    toast.setToast({"Generating…", core::StatusFeedback::Style::info, std::nullopt, true, false},
                   [&toast, &calls, afterwards] {
                       toast.setToast({"", core::StatusFeedback::Style::info, std::nullopt, false, false});
                       calls.push_back(afterwards);
                   });
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&toast, &release);
    EXPECT_EQ(calls, (std::vector<std::string>{afterwards}));
}

TEST_F(PopupPanelViewsTest, TooltipSizesToItsTextWithinTheWidthLimit) {
    app::PopupTooltipView tooltip;
    tooltip.setContent("", "light", false);
    EXPECT_EQ(tooltip.sizeHint(), QSize(0, 0)) << "an empty text measures as nothing";
    tooltip.setContent("Search all actions", "light", false);
    const auto natural = tooltip.sizeHint();
    EXPECT_GT(natural.width(), 14);
    EXPECT_TRUE(saveArtifact(grab(tooltip), "tooltip-light"));
    // The limit applies to the text, and 14 is added around it: 40 + 14 = 54. The height stays
    // that of the unlimited tooltip, so a narrow limit doesn't wrap the text onto more lines.
    tooltip.setContent("Search all actions", "dark", true, 40);
    EXPECT_EQ(tooltip.sizeHint().width(), 40 + 14);
    EXPECT_EQ(tooltip.sizeHint().height(), natural.height());
    tooltip.setContent("Search all actions", "dark", true);
    EXPECT_TRUE(saveArtifact(grab(tooltip), "tooltip-dark"));
}

}  // namespace
