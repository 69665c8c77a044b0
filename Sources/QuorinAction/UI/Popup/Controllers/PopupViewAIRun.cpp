/*
 * Runs an AI prompt over the selected text and turns the streamed answer into reports of result
 * text, title and processing state. The preset, typed and saved prompts all go through
 * runAIPreset, which cancels the run before it and starts the stream. Arriving pieces then go to
 * batch and the outcome to end, both working on the same shared Run. The token in task_ tells the
 * current run from one already replaced. paletteAIRuns connects the palette to the bar's own
 * callbacks or, where those are unset, to these runs.
 */
#include "QuorinAction/UI/Popup/Controllers/PopupViewAIRun.hpp"

#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Log.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Popup/Controllers/PaletteAITool.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteAIPrompt.hpp"

namespace app {

/// What one run keeps while its answer comes.
struct PopupViewAIRun::Run {
    core::CancellationToken token;
    std::string givenTitle;
    // Starts as the given title and changes once the model supplies one; givenTitle stays as it
    // was for failures.
    std::string title;
    OnGeneratedTitle onGeneratedTitle;
    std::string received;
    bool reported = false;  // a result went out while streaming

    /// The model's title once its block has closed.
    void takeTitle() {
        // Searches the whole text so far, so a title once found is found again on later calls. If
        // it is complete in the second of three batches, onGeneratedTitle is called for batches
        // two and three and once more at a normal finish, so it must bear repeats.
        const auto found = AIRequestSupport::extractTitleText(received);
        if (!found || found->empty()) return;
        title = *found;
        if (onGeneratedTitle) onGeneratedTitle(*found);
    }
};

PopupViewAIRun::PopupViewAIRun(AIServiceManager& ai, Reports reports, std::shared_ptr<core::Workers::Launcher> launcher)
    : ai_(ai), reports_(std::move(reports)), stream_(ai, "Popup view AI", std::move(launcher)) {}

// Only cancels; unlike cancelAITask it does not report a change of the processing flag.
PopupViewAIRun::~PopupViewAIRun() {
    if (task_) task_->cancel();
}

void PopupViewAIRun::runAIPreset(std::string prompt, std::string title, std::string selectedText,
                                 OnGeneratedTitle onGeneratedTitle) {
    core::MainQueue::assertMainThread("PopupViewAIRun");
    // With a run under way this reports processing as false before the true below, so a
    // replacement is heard as false, then true.
    cancelAITask();
    auto run = std::make_shared<Run>();
    run->givenTitle = title;
    run->title = std::move(title);
    run->onGeneratedTitle = std::move(onGeneratedTitle);
    // The copied token shares its cancellation with the run's, which is how batch and end notice
    // that task_ was cancelled.
    task_ = run->token;
    if (reports_.registerStreamingTask) reports_.registerStreamingTask(run->token);
    setProcessing(true);
    stream_.start(run->token, std::move(prompt), std::move(selectedText),
                  [this, run](std::string pieces) { batch(run, pieces); },
                  [this, run](AIStreamRunner::Outcome outcome) { end(run, outcome); });
}

bool PopupViewAIRun::runPresetAction(const std::string& actionID, std::string selectedText) {
    const auto preset = ai_.presetForActionID(actionID);
    // An unknown id leaves a run under way untouched, because the cancelling happens in
    // runAIPreset.
    if (!preset) return false;
    runAIPreset(ai_.promptForPreset(*preset), preset->title, std::move(selectedText));
    return true;
}

void PopupViewAIRun::runPrompt(const std::string& text, bool includeContext, std::string selectedText) {
    const auto instruction = PaletteAIPrompt::instruction(text);
    if (instruction.empty()) return;
    // A question of its own goes without the selection.
    runAIPreset(includeContext ? PaletteAIPrompt::askAITaskPrompt(instruction)
                               : PaletteAIPrompt::standaloneQuestionPrompt(instruction),
                PaletteAIPrompt::toolTitle(instruction), includeContext ? std::move(selectedText) : std::string());
}

void PopupViewAIRun::saveAndRunPrompt(const std::string& text, std::string selectedText) {
    const auto instruction = PaletteAIPrompt::instruction(text);
    if (instruction.empty()) return;
    const auto tool = PaletteAITool::saved(ai_, instruction);
    runAIPreset(PaletteAIPrompt::saveToolTaskPrompt(instruction), tool.preset->title, std::move(selectedText),
                tool.renamer(ai_));
}

void PopupViewAIRun::cancelAITask() {
    if (task_) task_->cancel();
    task_.reset();
    setProcessing(false);
}

void PopupViewAIRun::batch(const std::shared_ptr<Run>& run, const std::string& pieces) {
    if (run->token.isCancelled()) return;
    run->received += pieces;
    run->takeTitle();
    const auto result = AIRequestSupport::extractResultText(run->received);
    if (result.empty()) return;
    run->reported = true;
    // Sends the full result text so far, not just what the new pieces added.
    if (reports_.onAIResult) reports_.onAIResult(result, false, run->title, true);
}

void PopupViewAIRun::end(const std::shared_ptr<Run>& run, const AIStreamRunner::Outcome& outcome) {
    // A cancelled run reports nothing, and whoever cancelled it owns the task. A run this view
    // neither replaced nor cancelled was stopped by the controller as the popup went: the view
    // went with it, so its flag and the bar's glow end here.
    if (run->token.isCancelled()) {
        // After a replacement task_ holds the newer token, and after cancelAITask it is empty.
        // Neither matches, so the late end of an old run cannot clear the newer run's flag.
        if (task_ && *task_ == run->token) {
            task_.reset();
            setProcessing(false);
        }
        return;
    }
    using Kind = AIStreamRunner::Outcome::Kind;
    if (outcome.kind == Kind::failed) {
        fail(*run, outcome.description);
    } else if (outcome.kind == Kind::finished) {
        run->takeTitle();
        const auto result = AIRequestSupport::extractResultText(run->received);
        if (!result.empty()) {
            if (reports_.onAIResult) reports_.onAIResult(result, false, run->title, false);
        } else if (!run->reported) {
            // A finished answer is an error only if no text can be extracted now and none was
            // reported while streaming.
            fail(*run, core::StatusFeedback::fromError(std::make_exception_ptr(AIError::invalidResponse())).message);
        }
    }
    task_.reset();
    if (reports_.registerStreamingTask) reports_.registerStreamingTask(std::nullopt);
    setProcessing(false);
}

void PopupViewAIRun::fail(const Run& run, const std::string& description) {
    core::Log::ai().error("AI preset execution failed in PopupView: {}", description);
    // The title the run was given, never one the model made up before it failed.
    if (reports_.onAIResult) reports_.onAIResult(description, true, run.givenTitle, false);
}

void PopupViewAIRun::setProcessing(bool processing) {
    if (processing == processing_) return;
    // Set before the report, so a listener that asks isProcessingAI already gets the new value.
    processing_ = processing;
    if (reports_.onProcessingChanged) reports_.onProcessingChanged(processing);
}

void paletteAIRuns(PopupSearchCallbacks& palette, const PopupBarCallbacks& bar, std::function<PopupViewAIRun*()> run,
                   const std::string& selectedText) {
    // The text is captured by value because the callback outlives this call. The view is looked up
    // on use, after the palette is left, and a null one means nothing runs.
    palette.onRunAI = [performed = bar.onActionPerformed, own = bar.onRunAI, exit = bar.onExitSearch, run,
                       selectedText](const std::string& actionID) {
        if (performed) performed(actionID);
        if (own) return own(actionID);
        if (exit) exit();
        if (auto* view = run ? run() : nullptr) view->runPresetAction(actionID, selectedText);
    };
    palette.onRunAIPrompt = bar.onRunAIPrompt;
    // The choice is made here, at wiring time, while onRunAI tests for the bar's callback on each
    // call.
    if (!palette.onRunAIPrompt) {
        palette.onRunAIPrompt = [exit = bar.onExitSearch, run, selectedText](const std::string& text, bool,
                                                                               bool includeContext) {
            if (exit) exit();
            if (auto* view = run ? run() : nullptr) view->runPrompt(text, includeContext, selectedText);
        };
    }
    palette.onSaveAIPrompt = bar.onSaveAIPrompt;
    if (!palette.onSaveAIPrompt) {
        palette.onSaveAIPrompt = [exit = bar.onExitSearch, run, selectedText](const std::string& text, bool) {
            if (exit) exit();
            if (auto* view = run ? run() : nullptr) view->saveAndRunPrompt(text, selectedText);
        };
    }
}

}  // namespace app
