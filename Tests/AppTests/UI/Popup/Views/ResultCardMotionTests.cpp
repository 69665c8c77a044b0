// The result card's animations, stepped on a manual clock: the header's toggle and pin fading
// with the pointer, the footer's buttons fading while an answer streams, the follow-up field
// widening over the footer as the buttons leave it, and reduced motion showing each at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteFade.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardHeader.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardView.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::PaletteFade;
using app::ResultCardButton;
using app::ResultCardPayload;
using app::ResultCardView;

class ResultCardMotionTest : public ::testing::Test {
  protected:
    void SetUp() override { testsupport::qtApplication(); }

    std::unique_ptr<ResultCardView> card(ResultCardPayload payload, bool pinned = false) {
        ResultCardView::Services services{app::DesktopAppearance::shared(), presenter_, app::QtTextMeasurer::shared()};
        services.previewLauncher = launcher_;
        services.clock = clock_;
        services.reduceMotion = [this] { return reduce_; };
        ResultCardView::Callbacks callbacks;
        callbacks.onExit = [] {};
        callbacks.onPin = [this] { log_.push_back("pin"); };
        callbacks.onCopy = [this] { log_.push_back("copy"); };
        callbacks.onPaste = [this] { log_.push_back("paste"); };
        callbacks.onFollowUp = [](const std::string&) {};
        callbacks.onCancelFollowUp = [] {};
        auto view = std::make_unique<ResultCardView>(inputs(std::move(payload), pinned), callbacks, services);
        view->show();
        return view;
    }

    static ResultCardView::Inputs inputs(ResultCardPayload payload, bool pinned = false) {
        ResultCardView::Inputs in;
        in.payload = std::move(payload);
        in.isPinned = pinned;
        return in;
    }

    static ResultCardPayload answer(bool streaming = false) {
        ResultCardPayload p;
        p.text = "Thanks for the report; the fix ships on Monday.";
        p.title = "Reply";
        p.canFollowUp = true;
        p.isStreaming = streaming;
        return p;
    }

    static void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        Q_EMIT field->textEdited(text);
    }

    /// The widget under a point of `header` that would take a click there.
    static QWidget* clickTarget(QWidget& header, QAbstractButton* button) {
        return header.childAt(button->mapTo(&header, button->rect().center()));
    }

    testsupport::IsolatedHome home_;
    core::ScopedMainQueue queue_;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher_ =
        std::make_shared<testsupport::ManualWorkerLauncher>();
    std::shared_ptr<testsupport::ManualClock> clock_ = std::make_shared<testsupport::ManualClock>();
    app::PreviewPresenter presenter_{app::PreviewPresenter::Policy{false, launcher_}};
    bool reduce_ = false;
    std::vector<std::string> log_;
};

// Pinning reveals the toggle and pin over 0.15 s on the ease-out curve, in the room they kept;
// they take clicks as soon as they are revealed and none once hidden, and a reversal mid-way
// goes back from where they stand.
TEST_F(ResultCardMotionTest, HeaderButtonsFadeInTheirRoom) {
    auto view = card(answer());
    auto& header = view->header();
    EXPECT_EQ(header.secondaryOpacity(), 0) << "neither hovered, highlighted nor pinned";
    EXPECT_FALSE(header.pinButton()->isVisibleTo(view.get()));
    const int titleWidth = header.titleLabel()->width();

    view->setInputs(inputs(answer(), true));
    EXPECT_TRUE(header.isFading());
    EXPECT_EQ(header.secondaryOpacity(), 0) << "from where it stood";
    EXPECT_TRUE(header.pinButton()->isVisibleTo(view.get()));
    EXPECT_EQ(clickTarget(header, header.pinButton()), header.pinButton())
        << "revealed: it takes clicks at once";
    clock_->advance(0.075);
    EXPECT_NEAR(header.secondaryOpacity(), PaletteFade::easeOut(0.5), 1e-6);
    EXPECT_GT(header.secondaryOpacity(), 0.6) << "ease-out: most of the way at half time";
    // Drawn through the opacity effect.
    EXPECT_TRUE(bartest::saveArtifact(view->grab().toImage(), "pin-fading-in"));
    clock_->advance(0.08);
    EXPECT_FALSE(header.isFading());
    EXPECT_EQ(header.secondaryOpacity(), 1);
    EXPECT_EQ(header.titleLabel()->width(), titleWidth)
        << "the buttons' room was kept while they were hidden";

    view->setInputs(inputs(answer(), false));
    EXPECT_NE(clickTarget(header, header.pinButton()), header.pinButton()) << "fading out: no clicks";
    clock_->advance(0.05);
    const double leaving = header.secondaryOpacity();
    EXPECT_GT(leaving, 0);
    EXPECT_LT(leaving, 1);
    view->setInputs(inputs(answer(), true));
    EXPECT_NEAR(header.secondaryOpacity(), leaving, 1e-6) << "reversed without a jump";
    clock_->advance(0.2);
    EXPECT_EQ(header.secondaryOpacity(), 1);

    view->setInputs(inputs(answer(), false));
    clock_->advance(0.2);
    EXPECT_EQ(header.secondaryOpacity(), 0);
    EXPECT_FALSE(header.pinButton()->isVisibleTo(view.get()));
    EXPECT_EQ(clock_->pendingTimers(), 0u);
}

// While an answer streams the buttons fade out (ease-in-out, 0.15 s) where they stand and take
// no clicks; when it ends they fade back.
TEST_F(ResultCardMotionTest, FooterButtonsFadeWhileAnAnswerStreams) {
    auto view = card(answer());
    const auto resting = view->footerMotion();
    EXPECT_EQ(resting.buttonsOpacity, 1);
    EXPECT_TRUE(resting.buttonsTakeClicks);

    view->setInputs(inputs(answer(true)));
    auto motion = view->footerMotion();
    EXPECT_EQ(motion.buttonsOpacity, 1);
    EXPECT_FALSE(motion.buttonsTakeClicks) << "no clicks from the start of the stream";
    clock_->advance(0.075);
    motion = view->footerMotion();
    EXPECT_NEAR(motion.buttonsOpacity, 0.5, 1e-6);
    EXPECT_EQ(motion.buttonsX, resting.buttonsX) << "they keep their place";
    EXPECT_TRUE(view->footerButton(ResultCardButton::copy)->isVisibleTo(view.get()));
    clock_->advance(0.1);  // to the first frame after the end
    motion = view->footerMotion();
    EXPECT_EQ(motion.buttonsOpacity, 0);
    EXPECT_FALSE(view->footerButton(ResultCardButton::copy)->isVisibleTo(view.get()));
    EXPECT_EQ(motion.followUpRow, resting.followUpRow) << "the row keeps its layout";

    view->setInputs(inputs(answer()));
    clock_->advance(0.075);
    EXPECT_NEAR(view->footerMotion().buttonsOpacity, 0.5, 1e-6);
    EXPECT_TRUE(view->footerMotion().buttonsTakeClicks);
    clock_->advance(0.1);  // to the first frame after the end
    EXPECT_EQ(view->footerMotion().buttonsOpacity, 1);
    EXPECT_EQ(clock_->pendingTimers(), 0u);
}

// Typing a follow-up widens the field from its resting width over the whole row on a spring while the
// buttons slide out past the trailing edge and fade, and the send button grows in; clearing
// the field brings everything back the same way.
TEST_F(ResultCardMotionTest, TypingWidensTheFieldAsTheButtonsLeave) {
    auto view = card(answer());
    const int footerWidth = view->width();
    const auto resting = view->footerMotion();
    const int restingWidth = resting.followUpRow.width();
    ASSERT_LE(restingWidth, 160) << "at most 160, less when the buttons need the room";
    ASSERT_GT(restingWidth, 100);
    EXPECT_EQ(resting.followUpRow.x(), 14);
    EXPECT_EQ(resting.sendOpacity, 0);
    EXPECT_FALSE(view->sendButton()->isVisibleTo(view.get()));
    QWidget* row = view->followUpField()->parentWidget();
    EXPECT_EQ(row->geometry(), resting.followUpRow);

    type(view->followUpField(), "shorter");
    EXPECT_EQ(view->footerMotion().followUpRow, resting.followUpRow) << "nothing jumps";
    EXPECT_FALSE(view->footerMotion().buttonsTakeClicks) << "leaving buttons take no clicks";
    clock_->advance(4.0 / 60);  // four frames
    const auto halfway = view->footerMotion();
    EXPECT_TRUE(halfway.isAnimating);
    EXPECT_GT(halfway.followUpRow.width(), restingWidth + 20);
    EXPECT_LT(halfway.followUpRow.width(), footerWidth - 28 - 10);
    EXPECT_EQ(row->geometry(), halfway.followUpRow) << "the row is where the spring has it";
    EXPECT_GT(halfway.buttonsX, resting.buttonsX);
    EXPECT_GT(halfway.buttonsOpacity, 0);
    EXPECT_LT(halfway.buttonsOpacity, 1);
    EXPECT_GT(halfway.sendOpacity, 0);
    EXPECT_LT(halfway.sendOpacity, 1);
    EXPECT_TRUE(view->sendButton()->isVisibleTo(view.get()));
    EXPECT_LT(view->sendButton()->width(), 22) << "growing";
    EXPECT_TRUE(view->footerButton(ResultCardButton::paste)->isVisibleTo(view.get()))
        << "still on its way out";
    EXPECT_TRUE(bartest::saveArtifact(view->grab().toImage(), "follow-up-widening"));

    clock_->advance(1.0);
    const auto typed = view->footerMotion();
    EXPECT_FALSE(typed.isAnimating);
    EXPECT_EQ(typed.followUpRow.width(), footerWidth - 28) << "the whole row";
    EXPECT_EQ(typed.buttonsOpacity, 0);
    EXPECT_FALSE(view->footerButton(ResultCardButton::paste)->isVisibleTo(view.get()));
    EXPECT_EQ(typed.sendOpacity, 1);
    EXPECT_EQ(typed.indicatorOpacity, 0);
    EXPECT_EQ(clock_->pendingTimers(), 0u);

    type(view->followUpField(), "");
    clock_->advance(0.07);
    EXPECT_LT(view->footerMotion().followUpRow.width(), footerWidth - 28);
    EXPECT_GT(view->footerMotion().followUpRow.width(), restingWidth);
    clock_->advance(1.0);
    EXPECT_EQ(view->footerMotion().followUpRow, resting.followUpRow);
    EXPECT_EQ(view->footerMotion().buttonsX, resting.buttonsX);
    EXPECT_TRUE(view->footerButton(ResultCardButton::paste)->isVisibleTo(view.get()));
    EXPECT_TRUE(view->footerMotion().buttonsTakeClicks);
    EXPECT_FALSE(view->sendButton()->isVisibleTo(view.get()));
}

// With reduced motion every change shows at once and no frame timer runs.
TEST_F(ResultCardMotionTest, ReducedMotionShowsEachChangeAtOnce) {
    reduce_ = true;
    auto view = card(answer());
    const int footerWidth = view->width();

    view->setInputs(inputs(answer(), true));
    EXPECT_EQ(view->header().secondaryOpacity(), 1);
    view->setInputs(inputs(answer(true)));
    EXPECT_EQ(view->header().secondaryOpacity(), 0);
    EXPECT_EQ(view->footerMotion().buttonsOpacity, 0);
    view->setInputs(inputs(answer()));
    EXPECT_EQ(view->footerMotion().buttonsOpacity, 1);
    type(view->followUpField(), "shorter");
    EXPECT_EQ(view->footerMotion().followUpRow.width(), footerWidth - 28);
    EXPECT_EQ(view->footerMotion().sendOpacity, 1);
    EXPECT_FALSE(view->footerButton(ResultCardButton::paste)->isVisibleTo(view.get()));
    EXPECT_FALSE(view->footerMotion().isAnimating);
    EXPECT_EQ(clock_->pendingTimers(), 0u);
}

}  // namespace
