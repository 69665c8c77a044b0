/*
 * Drives a hosted result card through its mode store and reads the outcome from a log kept by the
 * controller's callbacks. The tests fill the store, build the surface on it, then change the store
 * again and expect the same card to follow at once, with no queue to drain in between. Clicks come
 * back as strings such as "copy" followed by the text, so one comparison checks which callback
 * ran, with which text and in what order.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "AppTests/Support/QtApplication.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardHeader.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardSurface.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

// The card as the panel hosts it: built from the mode store, updated in place as the store
// changes, and every button and gesture handed to the controller's callbacks.

namespace {

using app::ResultCardButton;
using app::ResultCardPayload;
using app::ResultCardSurface;

ResultCardPayload answer(std::string text, bool streaming) {
    ResultCardPayload p;
    p.text = std::move(text);
    p.title = "Proofread";
    p.isStreaming = streaming;
    p.canFollowUp = true;
    return p;
}

// as() gives null when the result is of another kind, so the kinds are tried in turn. A result
// that is neither a copy nor a paste becomes "other", which makes an exact log comparison fail
// instead of passing unnoticed.
std::string describe(const core::ActionResult& result) {
    if (const auto* copy = result.as<core::result::Copy>()) return "copy " + copy->text;
    if (const auto* paste = result.as<core::result::Paste>()) return "paste " + paste->text;
    return "other";
}

class ResultCardSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }

    // The lambdas hold the fixture's this, so the callbacks must not be run after the fixture is
    // gone. Size changes are counted and not logged, because layout updates would otherwise upset
    // the exact log comparisons.
    std::shared_ptr<app::PopupBarCallbacks> recording() {
        auto c = std::make_shared<app::PopupBarCallbacks>();
        c->onExitContent = [this] { log.push_back("exit"); };
        c->onDismissContent = [this] { log.push_back("dismiss"); };
        c->onCardEffect = [this](const core::ActionResult& result) { log.push_back(describe(result)); };
        c->onFollowUp = [this](const std::string& text) { log.push_back("follow-up " + text); };
        c->onCardSizeChanged = [this] { ++sizeChanges; };
        return c;
    }
    std::unique_ptr<ResultCardSurface> surface(std::shared_ptr<const app::PopupBarCallbacks> callbacks) {
        app::ResultCardView::Services services{app::DesktopAppearance::shared(), presenter, app::QtTextMeasurer::shared()};
        services.previewLauncher = launcher;
        auto made = std::make_unique<ResultCardSurface>(store, std::move(callbacks), ResultCardSurface::Look{},
                                                        std::move(services));
        made->show();
        return made;
    }

    testsupport::IsolatedHome home;
    // Members are destroyed in reverse order, so the queue outlives the launcher, presenter and
    // store declared after it.
    core::ScopedMainQueue queue;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    app::PreviewPresenter presenter{app::PreviewPresenter::Policy{false, launcher}};
    app::PopupModeStore store;
    std::vector<std::string> log;
    int sizeChanges = 0;
};

TEST_F(ResultCardSurfaceTest, AStreamedAnswerGrowsInTheSameCardAndItsButtonsActOnWhatShows) {
    // The paste button depends on this value, and footerButton() returns null for a button the
    // card does not offer.
    store.canPaste.set(true);
    store.resultCard.set(answer("Dear", true));
    auto hosted = surface(recording());
    auto* card = &hosted->card();

    // Each payload carries the whole text so far and replaces the last one; nothing is appended by
    // the card.
    store.resultCard.set(answer("Dear colleague,", true));
    store.resultCard.set(answer("Dear colleague, thanks for the report.", false));
    EXPECT_EQ(&hosted->card(), card) << "the card is updated, not rebuilt";
    EXPECT_EQ(card->textBody()->toPlainText().toStdString(), "Dear colleague, thanks for the report.");
    // The panel is the card and its shadow margin all round.
    EXPECT_EQ(hosted->sizeHint(), card->sizeHint() + QSize(56, 56));
    // The card sits 28 in from the left and top, and the same margin on the right and bottom makes
    // up the 56 added to each dimension.
    EXPECT_EQ(card->pos(), QPoint(28, 28));

    ASSERT_NE(card->footerButton(ResultCardButton::copy), nullptr);
    // click() acts on the button directly, so it does not matter that the buttons may still be
    // fading back in after the stream.
    card->footerButton(ResultCardButton::copy)->click();
    ASSERT_NE(card->footerButton(ResultCardButton::paste), nullptr);
    card->footerButton(ResultCardButton::paste)->click();
    EXPECT_EQ(log, (std::vector<std::string>{"copy Dear colleague, thanks for the report.",
                                             "paste Dear colleague, thanks for the report."}));

    // Leaving the card clears the store before the card goes: it keeps what it showed.
    store.resultCard.set(std::nullopt);
    // The card pointer is still valid: the surface owns the card and clearing the store does not
    // destroy it.
    EXPECT_EQ(card->textBody()->toPlainText().toStdString(), "Dear colleague, thanks for the report.");
}

TEST_F(ResultCardSurfaceTest, BackClosesAndFollowUpGoToTheController) {
    store.resultCard.set(answer("Fixed text.", false));
    auto hosted = surface(recording());
    auto& card = hosted->card();
    card.header().backButton()->click();
    card.header().closeButton()->click();
    // setText() does not emit textEdited, which Qt keeps for the user's own edits, so the signal
    // is sent by hand. The spaces around the word check trimming: "  shorter " must arrive as
    // "shorter".
    card.followUpField()->setText("  shorter ");
    emit card.followUpField()->textEdited(card.followUpField()->text());  // as typing does
    card.sendButton()->click();
    EXPECT_EQ(log, (std::vector<std::string>{"exit", "dismiss", "follow-up shorter"}));

    // The user's size reaches the card, which reports its new size for the panel to follow.
    const int before = sizeChanges;
    store.isSurfaceUserSized.set(true);
    store.resultCardSize.set(core::Size{420, 300});
    // With the user-sized flag set the card takes the stored 420 by 300 as it is, not a size
    // worked out from its short text.
    EXPECT_EQ(card.sizeHint(), QSize(420, 300));
    // Two store values changed, and either may report, so the test asks for an increase and not an
    // exact count.
    EXPECT_GT(sizeChanges, before);

    // Without the controller's follow-up the card offers no field.
    auto plain = std::make_shared<app::PopupBarCallbacks>();
    // This surface shares the store, whose payload still has canFollowUp set, so the empty
    // onFollowUp callback alone must take the field away.
    auto other = surface(plain);
    EXPECT_FALSE(other->card().followUpField()->isVisibleTo(&other->card()));
}

}  // namespace
