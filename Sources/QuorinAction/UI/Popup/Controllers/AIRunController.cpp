/*
 * Runs AI requests and streams their answers into the popup's result card. A preset run hides the
 * popup, shows a loading toast and brings the popup back with the first text; a refinement works
 * inside the card already shown and can put the old one back. Both keep their state in a shared
 * object captured by the stream's callbacks, and both put their token in
 * h_.showing.tasks.streaming, so a new run cancels the one before. Callbacks check the token and
 * the session before they touch the interface.
 */
#include "QuorinAction/UI/Popup/Controllers/AIRunController.hpp"


#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Log.hpp"
#include "Core/Rules/PasteAvailability.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIConversation.hpp"
#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PaletteAITool.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteAIPrompt.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

namespace app {

namespace {

std::string noResponseText() { return core::L("No response generated"); }

}  // namespace

/// The values of one preset run and what its task keeps.
struct AIRunController::PresetRun {
    RunID id = 0;
    // The copy in h_.showing.tasks.streaming is how others cancel this run, and how finishTask
    // tells whether that slot is still its own.
    core::CancellationToken token;
    // The showing this run belongs to; once the current session differs, the run stops.
    std::string session;
    std::string prompt;
    std::string title;
    core::SelectionContext selection;
    std::optional<bool> pasteFlag;
    std::string inputText;
    // Set only for input that was passed and is not empty, while overrideOriginal is true for
    // passed input even when it is empty.
    std::optional<std::string> originalText;
    bool overrideOriginal = false;
    bool hadInputText = false;
    OnGeneratedTitle onGeneratedTitle;
    // Starts as `title` and follows the titles found in the answer. `title` itself stays
    // unchanged, for the card of a failed run.
    std::string cardTitle;
    // The whole answer so far: title and text are extracted from all of it each time, so a marker
    // split between two batches is still found.
    std::string received;
    bool cardShown = false;
    // Once set, later callbacks for this run return at once.
    bool done = false;
};

/// The values of one refinement and what its task keeps.
struct AIRunController::Refinement {
    RunID id = 0;
    core::CancellationToken token;
    std::string session;
    std::string instruction;
    std::optional<std::string> original;
    // A copy taken at the start; the extended conversation goes back to the card only after a
    // successful answer.
    AIConversation conversation;
    std::string cardTitle;
    std::string received;
    bool done = false;
};

// Wraps a callback so that it does nothing once the controller is gone. The check does not keep
// the controller alive during the call, so the callback must run on the thread that destroys it.
template <typename Body>
auto AIRunController::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

AIRunController::AIRunController(Host host)
    : h_(std::move(host)),
      stream_(h_.ai, "Popup AI", h_.launcher) {}

AIRunController::~AIRunController() = default;


void AIRunController::finishTask(const core::CancellationToken& token) {
    if (token.isCancelled()) return;  // whoever cancelled owns the task field and the flag
    // The slot may hold the token of a newer run by now, and that one must stay.
    if (h_.showing.tasks.streaming && *h_.showing.tasks.streaming == token) h_.showing.tasks.streaming.reset();
    h_.store.isProcessingAI.set(false);
}

std::optional<core::Rect> AIRunController::panelAnchor() const {
    if (auto* panel = h_.panel()) return panel->frame();
    return std::nullopt;
}

// Preset runs

void AIRunController::runAIPreset(std::string prompt, std::string title, std::optional<std::string> loadingMessage,
                                  std::optional<std::string> inputText, OnGeneratedTitle onGeneratedTitle) {
    core::MainQueue::assertMainThread("AIRunController");
    if (!h_.showing.context) {
        core::Log::ai().error("Cannot run AI preset: currentActionContext is nil");
        return;
    }
    // The earlier run is cancelled before the new one starts; its late callbacks then see their
    // token cancelled and leave the task slot and the processing flag alone.
    if (h_.showing.tasks.streaming) h_.showing.tasks.streaming->cancel();
    h_.showing.tasks.streaming.reset();

    auto run = std::make_shared<PresetRun>();
    run->hadInputText = inputText.has_value();
    // No input means the selection's text, while an empty string counts as input: with "abc"
    // selected, nullopt sends "abc" and "" sends nothing.
    run->inputText = inputText ? *inputText : h_.showing.context->selection.text;
    run->prompt = std::move(prompt);

    // The request goes out first, so the model starts while the run is set up, the bar hides
    // and the toast shows. Its pieces come through the main queue, after this turn; hiding
    // cancels only the task it knew before, never this run's.
    run->id = stream_.start(
        run->token, run->prompt, run->inputText, [this, run](std::string batch) { presetBatch(run, batch); },
        [this, run](Outcome outcome) { presetEnd(run, outcome); });

    run->selection = h_.showing.context->selection;
    if (inputText && !inputText->empty()) run->originalText = *inputText;
    run->overrideOriginal = inputText.has_value();
    // Taken before the popup hides, while the panel still has a frame; without a panel the toast
    // goes where the popup last was.
    const auto anchor = h_.panel() ? panelAnchor() : h_.showing.lastPopupFrame;
    // Read before hiding, which forgets the paste flag.
    run->pasteFlag = core::PasteAvailability::effective(run->selection.appPolicy, h_.store.canPaste.get());

    h_.hidePopup();
    // Read after hiding, so that whatever hidePopup does to the session is not mistaken for the
    // end of this run.
    run->session = h_.showing.sessionID;
    run->title = title;
    run->cardTitle = std::move(title);
    run->onGeneratedTitle = std::move(onGeneratedTitle);

    if (h_.toast) {
        h_.toast->showLoading(loadingMessage.value_or(core::L("Generating…")), anchor,
                              weakly([this] {
                                  h_.cancelActiveTasks();
                                  if (h_.toast) h_.toast->hide();  // at once, whichever panel shows it
                              }));
    }
    h_.showing.tasks.streaming = run->token;
    h_.store.isProcessingAI.set(true);
}

// True after a cancel, or when another showing has replaced the one the run began in.
bool AIRunController::presetStopped(const PresetRun& run) const {
    return run.token.isCancelled() || h_.showing.sessionID != run.session;
}

// Ends a run without touching the card. After a mere change of session the token is not cancelled,
// so finishTask still clears the processing flag.
void AIRunController::presetStop(PresetRun& run) {
    if (h_.toast) h_.toast->hide();
    presetFinish(run);
}

void AIRunController::presetFinish(PresetRun& run) {
    run.done = true;
    finishTask(run.token);
}

void AIRunController::presetReshow(const PresetRun& run) {
    // Brings the popup back with the values captured before it was hidden, because the live paste
    // flag is lost by then.
    h_.reshow(run.selection, run.pasteFlag, run.session, h_.showing.tasks.streaming);
}

void AIRunController::presetCard(const PresetRun& run, std::string text, bool isError, std::string title,
                                 bool streaming) {
    // The session goes along with each card. The `true` after overrideOriginal is the place where
    // restoreRefiningCard passes canFollowUp; runFollowUp still refuses cards that show an error.
    h_.card.showResultCard(std::move(text), isError, std::move(title), std::nullopt, streaming, run.session,
                           run.originalText, run.overrideOriginal, true, std::nullopt);
}

namespace {

// Keeps the present title until a new one that is not empty is found. It runs for each batch, so
// `told` may be called many times with the same title and has to bear repeats.
void takeTitle(const std::string& received, std::string& cardTitle, const std::function<void(const std::string&)>& told) {
    const auto title = AIRequestSupport::extractTitleText(received);
    if (!title || title->empty()) return;
    cardTitle = *title;
    if (told) told(*title);
}

}  // namespace

void AIRunController::presetBatch(const std::shared_ptr<PresetRun>& run, const std::string& batch) {
    if (run->done) return;
    if (presetStopped(*run)) return presetStop(*run);
    run->received += batch;
    takeTitle(run->received, run->cardTitle, run->onGeneratedTitle);
    auto result = AIRequestSupport::extractResultText(run->received);
    // Until there is answer text, for instance while only a title has come, the loading toast
    // stays.
    if (result.empty()) return;
    if (!run->cardShown) {
        if (h_.toast) h_.toast->hide();
        // Checked again because hiding the toast may itself have ended the run, and the popup must
        // not come back then.
        if (presetStopped(*run)) return presetStop(*run);
        presetReshow(*run);
    }
    presetCard(*run, std::move(result), false, run->cardTitle, true);
    run->cardShown = true;
}

void AIRunController::presetEnd(const std::shared_ptr<PresetRun>& run, const Outcome& outcome) {
    if (run->done) return;
    if (outcome.kind == Outcome::Kind::cancelled) {
        core::Log::ai().info("AI streaming cancelled");
        if (h_.toast) h_.toast->hide();
        // A provider that gave up by itself leaves a card it filled finished, not streaming.
        if (run->cardShown && !presetStopped(*run) && h_.store.resultCard.get()) {
            presetCard(*run, h_.store.resultCard.get()->text, false, run->cardTitle, false);
        }
        return presetFinish(*run);
    }
    // Failures and normal ends of a stopped run are dropped here, so neither brings the popup
    // back.
    if (presetStopped(*run)) return presetStop(*run);
    if (h_.toast) h_.toast->hide();

    if (outcome.kind == Outcome::Kind::failed) {
        core::Log::ai().error("AI preset execution failed: {}", outcome.description);
        if (!run->cardShown) presetReshow(*run);
        // Uses the title the run was started with, not one taken from a partial answer.
        presetCard(*run, outcome.description, true, run->title, false);
        return presetFinish(*run);
    }

    takeTitle(run->received, run->cardTitle, run->onGeneratedTitle);
    auto result = AIRequestSupport::extractResultText(run->received);
    // A card that streamed is never left streaming: its last text becomes the answer. The card
    // shown is this run's last one (anything else writing it would have ended the run).
    if (result.empty() && run->cardShown && h_.store.resultCard.get()) result = h_.store.resultCard.get()->text;
    if (result.empty()) {
        presetReshow(*run);
        presetCard(*run, noResponseText(), true, run->cardTitle, false);
        return presetFinish(*run);
    }
    if (!run->cardShown) presetReshow(*run);
    AIConversation conversation;
    // The start of the thread for follow-ups: the selection's text when no input was passed,
    // otherwise the answer itself.
    conversation.original = run->hadInputText ? result : run->inputText;
    conversation.steps.push_back({run->prompt, result});
    // Stored before the card is shown, and before `result` is moved away on the next line.
    h_.card.cardConversation() = std::move(conversation);
    presetCard(*run, std::move(result), false, run->cardTitle, false);
    presetFinish(*run);
}

// Refinements

void AIRunController::runFollowUp(std::string_view text) {
    // A copy, because refineCard replaces the card in the store and still reads the old text
    // afterwards.
    const auto card = h_.store.resultCard.get();
    // A streaming card is refused, so a second follow-up cannot start before the first has ended;
    // an error card has no answer to refine.
    if (!card || card->isStreaming || card->isError) return;
    if (!h_.showing.context) return;
    const auto instruction = PaletteAIPrompt::instruction(text);
    if (instruction.empty()) return;
    core::Log::ai().notice("Running a follow-up instruction in the result card");
    refineCard(*card, instruction, PaletteAIPrompt::toolTitle(instruction));
}

// Starts a follow-up on the given card, sending the card's text as input and the earlier steps
// within the prompt.
void AIRunController::refineCard(const ResultCardPayload& card, const std::string& instruction,
                                 const std::string& title) {
    if (h_.showing.tasks.streaming) h_.showing.tasks.streaming->cancel();
    h_.showing.tasks.streaming.reset();

    auto refinement = std::make_shared<Refinement>();
    refinement->session = h_.showing.sessionID;
    refinement->instruction = instruction;
    refinement->original = card.original;
    refinement->cardTitle = title;
    // Without a stored conversation, a new one begins with the card's original text, or its shown
    // text if it has none, and no steps.
    refinement->conversation = h_.card.cardConversation().value_or(AIConversation{card.original.value_or(card.text), {}});
    auto prompt = refinement->conversation.followUpTask(instruction);

    // Serves as the backup for a restore and as the sign that a refinement is running:
    // stillRefining fails once it is empty. It must therefore be set before the stream starts.
    h_.card.refiningPrevious() = card;
    h_.store.isProcessingAI.set(true);
    freezeCardSizeForRefinement();
    // The old text stays under the new title while the answer is awaited.
    h_.store.resultCard.set(
        ResultCardPayload{card.text, false, title, std::nullopt, true, card.original, true, true, std::nullopt});

    // Unlike in runAIPreset, the token can go in before the start, since no popup is hidden in
    // between.
    h_.showing.tasks.streaming = refinement->token;
    refinement->id = stream_.start(
        refinement->token, std::move(prompt), card.text,
        [this, refinement](std::string batch) { refinementBatch(refinement, batch); },
        [this, refinement](Outcome outcome) { refinementEnd(refinement, outcome); });
}

// Besides the token and the session, the popup must still show its content and the backup must
// still be there, or the answer has no card to go to.
bool AIRunController::stillRefining(const Refinement& refinement) const {
    return !refinement.token.isCancelled() && h_.showing.sessionID == refinement.session &&
           h_.store.mode.get() == PopupMode::content && h_.card.refiningPrevious().has_value();
}

void AIRunController::refinementFinish(Refinement& refinement) {
    refinement.done = true;
    finishTask(refinement.token);
}

void AIRunController::refinementBatch(const std::shared_ptr<Refinement>& refinement, const std::string& batch) {
    if (refinement->done) return;
    // Ends without restoring anything, because the card now belongs to whoever ended the
    // refinement.
    if (!stillRefining(*refinement)) return refinementFinish(*refinement);
    refinement->received += batch;
    takeTitle(refinement->received, refinement->cardTitle, nullptr);
    auto result = AIRequestSupport::extractResultText(refinement->received);
    // Until answer text arrives the card keeps the previous text.
    if (result.empty()) return;
    h_.card.showResultCard(std::move(result), false, refinement->cardTitle, std::nullopt, true, refinement->session,
                           refinement->original, true, true, std::nullopt);
}

void AIRunController::refinementEnd(const std::shared_ptr<Refinement>& refinement, const Outcome& outcome) {
    if (refinement->done) return;
    if (outcome.kind == Outcome::Kind::cancelled) {
        // A provider that gave up by itself puts the card back; a cancel by the user already did.
        if (stillRefining(*refinement)) restoreRefiningCard();
        return refinementFinish(*refinement);
    }
    if (!stillRefining(*refinement)) return refinementFinish(*refinement);
    if (outcome.kind == Outcome::Kind::failed) {
        core::Log::ai().error("Follow-up failed in the result card: {}", outcome.description);
        // The old card comes back first and the error appears only as a toast, so a failed
        // follow-up does not cost the user the previous answer.
        restoreRefiningCard();
        if (h_.toast) h_.toast->show(core::StatusFeedback::fromError(outcome.error), panelAnchor());
        return refinementFinish(*refinement);
    }
    takeTitle(refinement->received, refinement->cardTitle, nullptr);
    auto result = AIRequestSupport::extractResultText(refinement->received);
    if (result.empty()) {
        restoreRefiningCard();
        if (h_.toast) {
            h_.toast->show(core::StatusFeedback{noResponseText(), core::StatusFeedback::Style::error}, panelAnchor());
        }
        return refinementFinish(*refinement);
    }
    // The new answer replaces the backup from here on; with it gone, cancelFollowUp and
    // restoreRefiningCard do nothing.
    h_.card.refiningPrevious().reset();
    // Copies `result` into the conversation, so this has to come before the move below.
    h_.card.cardConversation() = refinement->conversation.appending(refinement->instruction, result);
    h_.card.showResultCard(std::move(result), false, refinement->cardTitle, std::nullopt, false, refinement->session,
                           refinement->original, true, true, std::nullopt);
    refinementFinish(*refinement);
}

// Pins the card at its present size by marking it as sized by the user, so it does not change size
// with the new text. A size the user has already set is left alone.
void AIRunController::freezeCardSizeForRefinement() {
    auto* panel = h_.panel();
    if (h_.store.isSurfaceUserSized.get() || !panel) return;
    const auto size = ResultCardController::cardSize(panel->frame().size);
    // A panel below the minimum in either direction is not pinned, which would hold the answer in
    // too small a card.
    if (size.width >= PopupMetrics::aiCardMinWidth && size.height >= PopupMetrics::aiCardMinHeight) {
        h_.store.resultCardSize.set(size);
        h_.store.isSurfaceUserSized.set(true);
    }
}

void AIRunController::restoreRefiningCard() {
    auto& previous = h_.card.refiningPrevious();
    if (!previous) return;
    // Moved out and cleared before the card is shown, so the refinement already counts as over and
    // a second call does nothing.
    const auto card = std::move(*previous);
    previous.reset();
    // finishTask skips cancelled tokens, so after cancelFollowUp this line is what clears the
    // flag.
    h_.store.isProcessingAI.set(false);
    h_.card.showResultCard(card.text, card.isError, card.title, card.icon, false, h_.showing.sessionID, card.original, true,
                           card.canFollowUp, std::nullopt);
}

void AIRunController::cancelFollowUp() {
    if (!h_.card.refiningPrevious()) return;
    core::Log::ai().info("Follow-up cancelled in the result card");
    // Cancelled before the restore, so that late batches find stillRefining false and cannot write
    // over the card put back below.
    if (h_.showing.tasks.streaming) h_.showing.tasks.streaming->cancel();
    h_.showing.tasks.streaming.reset();
    restoreRefiningCard();
}

// Palette prompts

void AIRunController::runAIPrompt(std::string_view text, bool, bool includeContext) {
    const auto instruction = PaletteAIPrompt::instruction(text);
    if (instruction.empty()) return;
    auto prompt = includeContext ? PaletteAIPrompt::askAITaskPrompt(instruction)
                                 : PaletteAIPrompt::standaloneQuestionPrompt(instruction);
    // With context, nullopt makes runAIPreset use the selection; without it, the empty string
    // sends the question with no text.
    std::optional<std::string> input = includeContext ? std::nullopt : std::optional<std::string>(std::string());
    core::Log::ai().notice("Running a palette AI prompt into the result card");
    runAIPreset(std::move(prompt), PaletteAIPrompt::toolTitle(instruction), std::nullopt, std::move(input), nullptr);
}

void AIRunController::saveAndRunAIPrompt(std::string_view text, bool) {
    const auto instruction = PaletteAIPrompt::instruction(text);
    if (instruction.empty()) return;
    const auto tool = PaletteAITool::saved(h_.ai, instruction);
    // Counted before the run starts, so it is recorded even if runAIPreset returns for lack of a
    // context.
    if (h_.recordUsage) h_.recordUsage(std::string(AIServiceManager::actionIDPrefix) + tool.preset->id);
    // The new tool's name comes from the answer: the renamer is the title callback, called through
    // takeTitle as titles arrive. With no input passed, the tool works on the selection.
    runAIPreset(PaletteAIPrompt::saveToolTaskPrompt(instruction), tool.preset->title,
                tool.isNew ? std::optional<std::string>(core::L("Saved as AI tool · Generating…")) : std::nullopt,
                std::nullopt, tool.renamer(h_.ai));
}

}  // namespace app
