/*
 * Sends a result card the key and mouse events a user would cause and compares the callbacks it
 * makes with an exact list. Each test turns a payload into inputs, hands over callbacks that write
 * to a shared log, and shows the card. Time and worker jobs are stepped by hand: settle() moves
 * the clock past the fades, and finishLoads() takes a file from its queued start to the finished
 * body. Later changes go through setInputs() on the same view, so a test can follow one card from
 * streaming to finished or from one file to the next.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>
#include <QToolButton>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/FilePreviews/FilePreviewSupport.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewBody.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "QuorinAction/UI/Popup/Views/PopupResizeHandles.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardHeader.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardView.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::PopupResizeEdge;
using app::ResultCardButton;
using app::ResultCardDragPhase;
using app::ResultCardPayload;
using app::ResultCardView;

/// Records what the card asks of the world.
struct Calls {
    // Entries are in call order, so comparing the whole vector also shows that nothing else was
    // called.
    std::vector<std::string> log;
    /// Where the pointer was at each drag or resize phase, on screen.
    std::vector<QPointF> points;
    // The lambdas point to this object, so it must outlive the card that gets them and must not be
    // moved. A callback left out stays empty, which the card can tell apart from one that does
    // nothing.
    ResultCardView::Callbacks callbacks(bool withFollowUp = true, bool withCancel = true) {
        ResultCardView::Callbacks c;
        c.onExit = [this] { log.push_back("exit"); };
        c.onDismiss = [this] { log.push_back("dismiss"); };
        c.onPaste = [this] { log.push_back("paste"); };
        c.onCopy = [this] { log.push_back("copy"); };
        c.onSave = [this] { log.push_back("save"); };
        c.onDrag = [this](ResultCardDragPhase phase, core::Point at) {
            // The phase is logged as its enum number; in the drag test 0 is the start, 1 a move
            // and 2 the release.
            log.push_back("drag " + std::to_string(int(phase)));
            points.emplace_back(at.x, at.y);
        };
        c.onResize = [this](PopupResizeEdge edge, ResultCardDragPhase phase, core::Point at) {
            points.emplace_back(at.x, at.y);
            log.push_back("resize " + std::to_string(int(edge)) + " " + std::to_string(int(phase)));
        };
        c.onPin = [this] { log.push_back("pin"); };
        if (withFollowUp) c.onFollowUp = [this](const std::string& text) { log.push_back("follow-up " + text); };
        if (withCancel) c.onCancelFollowUp = [this] { log.push_back("cancel"); };
        return c;
    }
};

// Qt offers a key to the focused widget first as a ShortcutOverride and then as a KeyPress, so
// both are sent in that order. sendEvent() delivers at once and does not need the target to have
// focus, which an offscreen window may never get.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(target, &override);
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
}

// The point is in the target's own coordinates and is also mapped to the screen, since drags and
// resizes report screen positions. The buttons argument is what is still held after the event: the
// left button for a press or move, none for a release.
void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class ResultCardViewTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }

    // Cards built in one test share the clock, launcher and presenter, so a single settle() or
    // finishLoads() acts on them all.
    ResultCardView::Services services() {
        ResultCardView::Services s{app::DesktopAppearance::shared(), presenter_, app::QtTextMeasurer::shared()};
        s.previewLauncher = launcher_;
        s.clock = clock_;
        return s;
    }
    /// Lets the header's and footer's animations finish.
    void settle() { clock_->advance(2.0); }
    /// The turn after showing starts the file's load; its result is applied on the main queue.
    void finishLoads() {
        queue_.drain();
        // The first drain has handed the load to the launcher, this runs it, and the drain after
        // it passes the result to the card.
        launcher_->runAll();
        queue_.drain();
    }
    // The view is already shown on return, so a file's load is waiting for the next drain. A test
    // that needs a hidden card has to construct it directly.
    std::unique_ptr<ResultCardView> card(ResultCardView::Inputs inputs, ResultCardView::Callbacks callbacks) {
        auto view = std::make_unique<ResultCardView>(std::move(inputs), std::move(callbacks), services());
        view->show();
        return view;
    }

    testsupport::IsolatedHome home_;
    core::ScopedMainQueue queue_;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher_ = std::make_shared<testsupport::ManualWorkerLauncher>();
    std::shared_ptr<testsupport::ManualClock> clock_ = std::make_shared<testsupport::ManualClock>();
    app::PreviewPresenter presenter_{app::PreviewPresenter::Policy{false, launcher_}};
    // The callbacks write here, so it belongs to the fixture and outlives the views, which are
    // locals of each test body.
    Calls calls_;
};

// An unset canPaste still gives a paste button, while false takes it away. maxSize is a limit for
// the measured size unless userSized is true; then it is the card's size itself.
ResultCardView::Inputs in(ResultCardPayload payload, std::optional<bool> canPaste = std::nullopt,
                          std::optional<core::Size> maxSize = std::nullopt, bool userSized = false) {
    ResultCardView::Inputs inputs;
    inputs.payload = std::move(payload);
    inputs.canPaste = canPaste;
    inputs.maxSize = maxSize;
    inputs.isUserSized = userSized;
    return inputs;
}

// The title also names the file a text preview is written to, as the last test checks.
ResultCardPayload text(std::string body, bool followUp = true) {
    ResultCardPayload p;
    p.text = std::move(body);
    p.title = "Rewrite";
    p.canFollowUp = followUp;
    return p;
}

// The same keys mean different things by the field's state. With text in it, Return sends and
// Escape clears; when it is empty, Return pastes, Shift+Return copies and Escape closes the card.
TEST_F(ResultCardViewTest, FollowUpReturnSendsThenPastesAndEscapeClearsThenCloses) {
    auto view = card(in(text("A long answer.")), calls_.callbacks());
    QLineEdit* field = view->followUpField();
    ASSERT_TRUE(field->isVisibleTo(view.get()));
    // Without an active window no widget has focus, as can happen offscreen, so the last condition
    // accepts that case.
    EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field || !QApplication::activeWindow());

    field->setText("  shorter ");
    // setText() alone does not emit this signal, so it stands in for the user's typing.
    Q_EMIT field->textEdited(field->text());
    // The leaving buttons are hidden at the end of their fade, so visibility can be checked after
    // the clock has passed it.
    settle();
    // Typing hides the buttons and shows the send button.
    EXPECT_FALSE(view->footerButton(ResultCardButton::paste)->isVisibleTo(view.get()));
    EXPECT_TRUE(view->sendButton()->isVisibleTo(view.get()));
    press(field, Qt::Key_Return);
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"follow-up shorter"}));
    // Sending empties the field, and that is what brings the buttons back and gives Return its
    // other meaning below.
    EXPECT_EQ(field->text(), QString());
    settle();
    EXPECT_TRUE(view->footerButton(ResultCardButton::paste)->isVisibleTo(view.get()));

    press(field, Qt::Key_Return);
    press(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"follow-up shorter", "paste", "copy"}));

    field->setText("typed");
    Q_EMIT field->textEdited(field->text());
    press(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    // Still three entries: this Escape was used up by clearing the field and reached no callback.
    EXPECT_EQ(calls_.log.size(), 3u);
    press(field, Qt::Key_Escape);
    EXPECT_EQ(calls_.log.back(), "dismiss");
}

TEST_F(ResultCardViewTest, StreamingHidesButtonsKeepsThemInPlaceAndEscapeCancels) {
    auto streaming = text("Partial");
    streaming.isStreaming = true;
    auto view = card(in(streaming), calls_.callbacks());
    auto* copy = view->footerButton(ResultCardButton::copy);
    ASSERT_NE(copy, nullptr);
    // No settle() is needed: a card built while its answer streams starts with the buttons hidden
    // and has nothing to fade. The button exists all the same, so its place is kept.
    EXPECT_FALSE(copy->isVisibleTo(view.get()));
    EXPECT_EQ(view->followUpField()->placeholderText(), QStringLiteral("Refining…"));
    // Copying is off while the answer streams, so the log below must hold the cancel from Escape
    // and nothing before it.
    press(view->followUpField(), Qt::Key_C, Qt::ControlModifier);
    press(view->followUpField(), Qt::Key_Escape);
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"cancel"}));

    // The finished payload brings the buttons back; the card keeps its identity.
    view->setInputs(in(text("Partial and finished")));
    settle();
    EXPECT_TRUE(view->footerButton(ResultCardButton::copy)->isVisibleTo(view.get()));
    EXPECT_EQ(view->followUpField()->placeholderText(), QStringLiteral("Follow up…"));
    // The text body is a text editor with copy keys of its own; with nothing selected, Ctrl+C must
    // still reach the card's callback.
    press(view->textBody(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(calls_.log.back(), "copy");
}

TEST_F(ResultCardViewTest, ButtonsRunTheirCallbacksAndAnErrorOffersOnlyDismiss) {
    auto view = card(in(text("Done", false), false), calls_.callbacks());
    EXPECT_FALSE(view->followUpField()->isVisibleTo(view.get()));
    EXPECT_EQ(view->footerButton(ResultCardButton::paste), nullptr);
    view->footerButton(ResultCardButton::copy)->click();
    // Pasting is not possible here, so Return falls back to copying. The log therefore has two
    // copies, one from the click and one from this key.
    press(view.get(), Qt::Key_Return);
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"copy", "copy"}));

    auto error = text("It failed");
    error.isError = true;
    view->setInputs(in(error));
    // An error changes which buttons exist, not just which are visible. Look a button up again
    // after setInputs() and do not keep the old pointer.
    EXPECT_EQ(view->footerButton(ResultCardButton::copy), nullptr);
    ASSERT_NE(view->footerButton(ResultCardButton::dismiss), nullptr);
    view->footerButton(ResultCardButton::dismiss)->click();
    EXPECT_EQ(calls_.log.back(), "dismiss");
    // Checking the red channel alone leaves the rest of the error colour free to change.
    EXPECT_EQ(view->textBody()->palette().color(QPalette::Text).red(), 255);

    // Without a dismiss callback, closing leads back to the bar.
    Calls other;
    auto callbacks = other.callbacks();
    callbacks.onDismiss = nullptr;
    auto back = card(in(text("x", false)), callbacks);
    back->header().closeButton()->click();
    EXPECT_EQ(other.log, (std::vector<std::string>{"exit"}));
}

TEST_F(ResultCardViewTest, ChangesAreHighlightedAndCtrlDTogglesThem) {
    // The texts differ in one word: "jumps" in the original became "leaps" in the answer.
    auto payload = text("The quick brown fox leaps over the lazy dog.");
    payload.original = "The quick brown fox jumps over the lazy dog.";
    auto view = card(in(payload), calls_.callbacks());
    ASSERT_TRUE(view->model().showsDiff());
    const auto document = view->textBody()->document();
    bool struck = false;
    // A fragment is a run of text in one character format, so struck-out words can be found by
    // walking the fragments of each block. Looking for "jump" leaves open whether the final s,
    // which both words share, is struck as well.
    for (auto block = document->begin(); block != document->end(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontStrikeOut() && it.fragment().text().contains("jump")) struck = true;
        }
    }
    EXPECT_TRUE(struck);
    // While changes show, the document holds removed words too, so its plain text is not the
    // answer. After the toggle below it must equal the payload's text exactly.
    EXPECT_TRUE(document->toPlainText().contains("jumps"));
    // The toggle shows while the changes show, even without the pointer over the card.
    EXPECT_TRUE(view->header().diffToggle()->isVisibleTo(view.get()));
    press(view->followUpField(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(view->model().showsDiff());
    EXPECT_EQ(view->textBody()->document()->toPlainText(), QString::fromStdString(payload.text));
    // The text switches at once but the toggle button fades, so it still counts as visible until
    // the clock has passed the fade.
    settle();
    EXPECT_FALSE(view->header().diffToggle()->isVisibleTo(view.get()));
}

TEST_F(ResultCardViewTest, HeaderDragsAndGripsReportTheirPhases) {
    auto view = card(in(text("Drag me")), calls_.callbacks());
    // The grip positions below are worked out from the card's right and bottom edges, so its size
    // has to be settled first.
    view->resize(view->sizeHint());
    auto& header = view->header();
    const QPoint start(120, 20);
    mouse(&header, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(&header, QEvent::MouseMove, start + QPoint(1, 0), Qt::LeftButton);  // under 2 pixels: nothing
    EXPECT_TRUE(calls_.log.empty());
    // Passing the threshold makes two callbacks at once: a start at the press point (120, 20) and
    // a move to (125, 23). The next move adds one and the release another, four in all.
    mouse(&header, QEvent::MouseMove, start + QPoint(5, 3), Qt::LeftButton);
    mouse(&header, QEvent::MouseMove, start + QPoint(9, 3), Qt::LeftButton);
    mouse(&header, QEvent::MouseButtonRelease, start + QPoint(9, 3), Qt::NoButton);
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"drag 0", "drag 1", "drag 1", "drag 2"}));
    // The callbacks only record, so the card has not moved and the press point can still be mapped
    // to the screen after the drag.
    const QPointF origin = header.mapToGlobal(QPointF(start));
    EXPECT_EQ(calls_.points, (std::vector<QPointF>{origin, origin + QPointF(5, 3), origin + QPointF(9, 3),
                                                    origin + QPointF(9, 3)}))
        << "a drag begins where the press was, not where the first (perhaps merged) move ends";

    calls_.log.clear();
    calls_.points.clear();
    auto& grips = view->resizeHandles();
    // Three pixels inside both edges is within reach of the right and the bottom grip; where they
    // meet, the corner has to win over either side.
    const QPoint corner(grips.width() - 3, grips.height() - 3);
    ASSERT_EQ(grips.edgeAt(corner), PopupResizeEdge::bottomRight);
    EXPECT_EQ(grips.edgeAt(QPoint(grips.width() - 2, 60)), PopupResizeEdge::right);
    EXPECT_EQ(grips.edgeAt(QPoint(40, grips.height() - 2)), PopupResizeEdge::bottom);
    // Away from the edges edgeAt() returns an empty optional, so the middle of the card is no
    // grip.
    EXPECT_FALSE(grips.edgeAt(QPoint(40, 60)));
    mouse(&grips, QEvent::MouseButtonPress, corner, Qt::LeftButton);
    mouse(&grips, QEvent::MouseMove, corner + QPoint(40, 30), Qt::LeftButton);  // one merged move
    mouse(&grips, QEvent::MouseButtonRelease, corner + QPoint(40, 30), Qt::NoButton);
    // The first number is the edge, 2 for bottomRight, and the second the phase. The start reports
    // the press point and not the end of the merged move, so none of the 40 by 30 pixels is lost.
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"resize 2 0", "resize 2 1", "resize 2 2"}));
    const QPointF pressed = grips.mapToGlobal(QPointF(corner));
    EXPECT_EQ(calls_.points, (std::vector<QPointF>{pressed, pressed + QPointF(40, 30), pressed + QPointF(40, 30)}));
}

TEST_F(ResultCardViewTest, TheCardTakesTheSizeItsRulesGive) {
    // The 400 letters have no break between them and are far wider than the limit, so the width
    // must stop at exactly 500.
    auto view = card(in(text(std::string(400, 'w') + " end"), std::nullopt, core::Size{500, 600}), calls_.callbacks());
    const auto measured = view->model().size(app::QtTextMeasurer::shared());
    EXPECT_EQ(view->cardSize(), measured);
    // Widgets have whole-pixel sizes, so a fractional width is rounded up; rounding down would
    // leave the text less room than was measured.
    EXPECT_EQ(view->width(), int(std::ceil(measured.width)));
    EXPECT_EQ(view->cardSize().width, 500);

    // The same kind of size is now the user's own choice, so it is taken as given whatever the
    // short text needs.
    view->setInputs(in(text("short"), std::nullopt, core::Size{420, 300}, true));
    EXPECT_EQ(view->cardSize(), (core::Size{420, 300}));
    EXPECT_EQ(view->size(), QSize(420, 300));
}

TEST_F(ResultCardViewTest, AnImageCardGrowsToItsShapeWhenTheLoadEndsAndSpaceTogglesThePreview) {
    const auto image = home_.root() / "chart.png";
    testsupport::writePng(image, 1000, 500);
    ResultCardPayload payload;
    payload.title = "Chart";
    payload.file = core::FileOutputPayload(image);
    auto view = card(in(payload), calls_.callbacks());
    EXPECT_EQ(view->fileBody()->shown(), app::FilePreviewBody::Shown::loading);
    // This is the size while loading. Once the 1000 by 500 picture is known, the height goes from
    // 290 to 275 and the width stays at 370.
    EXPECT_EQ(view->cardSize(), (core::Size{370, 290}));
    finishLoads();
    EXPECT_EQ(view->fileBody()->shown(), app::FilePreviewBody::Shown::image);
    EXPECT_EQ(view->cardSize(), (core::Size{370, 275}));
    EXPECT_TRUE(view->fileBody()->caption().startsWith("chart.png • "));

    // An image card has no field to type in, so Space goes to the card itself and both opens and
    // closes the preview.
    press(view.get(), Qt::Key_Space);
    EXPECT_TRUE(presenter_.isShowing());
    EXPECT_EQ(presenter_.currentFile(), image);
    press(view.get(), Qt::Key_Space);
    EXPECT_FALSE(presenter_.isShowing());

    // Return and Ctrl+S save; Ctrl+C copies the file.
    press(view.get(), Qt::Key_Return, Qt::ShiftModifier);
    press(view.get(), Qt::Key_S, Qt::ControlModifier);
    press(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(calls_.log, (std::vector<std::string>{"save", "save", "copy"}));
}

TEST_F(ResultCardViewTest, AnUnreadableImageShowsTheGenericBodyAndATextFailureCountsAsOther) {
    const auto broken = home_.root() / "broken.png";
    // The name promises a PNG but the bytes do not decode, so the failure shows up when the load
    // ends and not when the payload is set.
    testsupport::writeBytes(broken, "no image here");
    ResultCardPayload payload;
    payload.file = core::FileOutputPayload(broken);
    auto view = card(in(payload), calls_.callbacks());
    finishLoads();
    EXPECT_EQ(view->fileBody()->shown(), app::FilePreviewBody::Shown::generic);

    const auto notText = home_.root() / "latin1.txt";
    // The byte E9 is an accented e in Latin-1, but in UTF-8 it opens a longer sequence that never
    // follows, so the file is not valid UTF-8 text.
    testsupport::writeBytes(notText, "caf\xE9");
    payload.file = core::FileOutputPayload(notText);
    // The card is already visible, so a new file starts its load without another show().
    view->setInputs(in(payload));
    finishLoads();
    // The file's extension says text; the failed load is what changes the effective kind, and the
    // body and card size follow from it.
    EXPECT_EQ(view->model().effectiveFileKind(), core::FileOutputKind::other);
    EXPECT_EQ(view->fileBody()->shown(), app::FilePreviewBody::Shown::generic);
    EXPECT_EQ(view->cardSize(), (core::Size{370, 340}));
}

TEST_F(ResultCardViewTest, AFileLoadsOnlyOnceTheTurnShowingTheCardIsOverAndOnlyItsLatestFileApplies) {
    const auto first = home_.root() / "first.png";
    const auto second = home_.root() / "second.png";
    testsupport::writePng(first, 1000, 500);
    testsupport::writePng(second, 500, 1000);
    ResultCardPayload payload;
    payload.file = core::FileOutputPayload(first);
    // Built directly because card() would show it, and this test starts with the hidden state.
    ResultCardView view(in(payload), calls_.callbacks(), services());
    queue_.drain();
    EXPECT_EQ(launcher_->pending(), 0u) << "a hidden card decodes nothing";

    view.show();
    EXPECT_EQ(launcher_->pending(), 0u) << "nothing decodes beside the showing";
    // Showing puts the start of the load on the main queue, so this drain is what brings the job
    // to the launcher.
    queue_.drain();
    EXPECT_EQ(launcher_->pending(), 1u);

    // Hidden again before that load ends, the card takes another file: the first load's result
    // is dropped and the second waits for the next showing.
    view.hide();
    payload.file = core::FileOutputPayload(second);
    view.setInputs(in(payload));
    // The job for first.png is still held by the launcher and runs here. If its result were
    // applied, the body would show an image instead of loading.
    finishLoads();
    EXPECT_EQ(view.fileBody()->shown(), app::FilePreviewBody::Shown::loading);

    view.show();
    view.show();  // shown twice in a turn, loaded once
    finishLoads();
    EXPECT_EQ(launcher_->pending(), 0u);
    EXPECT_EQ(view.fileBody()->shown(), app::FilePreviewBody::Shown::image);
    // Both files are valid images, so the caption is what proves that the second one was applied.
    EXPECT_TRUE(view.fileBody()->caption().startsWith("second.png • "));
}

TEST_F(ResultCardViewTest, SpaceOnATextResultPreviewsItAndTheCardClosesThePreviewWhenItGoes) {
    auto view = card(in(text("Preview me")), calls_.callbacks());
    // The follow-up field is empty, so Space opens the preview instead of being typed. The event
    // carries the " " text as a real key press does, which makes typing it a possible outcome.
    press(view->followUpField(), Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_TRUE(presenter_.isShowing());
    // The answer is previewed as a text file named after the payload's title, "Rewrite" here. The
    // assertion before this makes sure a preview is open before the current file is read.
    EXPECT_EQ(presenter_.currentFile()->filename(), "Rewrite.txt");
    // The presenter belongs to the fixture and outlives the card, so the card has to close its
    // preview as it is destroyed; otherwise the preview would stay open with no card behind it.
    view.reset();
    EXPECT_FALSE(presenter_.isShowing());
}

}  // namespace
