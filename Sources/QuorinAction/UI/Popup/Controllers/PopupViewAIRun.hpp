#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/System/Task.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/UI/Popup/Controllers/AIStreamRunner.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Model/PopupSearchCallbacks.hpp"

namespace app {

class AIServiceManager;

/// An AI prompt the popup view runs on the selection itself, used where the controller gave the
/// view no AI callbacks: the answer streams, its result text and generated title are read as
/// they arrive, and every stage is handed on through `onAIResult`. One run at a time: a new run
/// cancels the one before, whose end then changes nothing. Main thread.
class PopupViewAIRun final {
public:
    using OnGeneratedTitle = std::function<void(const std::string&)>;

    struct Reports {
        /// The running task, and none when it ends by itself.
        std::function<void(std::optional<core::CancellationToken>)> registerStreamingTask;
        /// Result text, is-error, title, is-streaming.
        std::function<void(const std::string&, bool, const std::string&, bool)> onAIResult;
        /// Whether a run is under way (the bar's glow), on every change.
        std::function<void(bool)> onProcessingChanged;
    };

    /// `launcher` none: standing threads.
    PopupViewAIRun(AIServiceManager& ai, Reports reports, std::shared_ptr<core::Workers::Launcher> launcher = nullptr);
    ~PopupViewAIRun();
    PopupViewAIRun(const PopupViewAIRun&) = delete;
    PopupViewAIRun& operator=(const PopupViewAIRun&) = delete;

    /// Replaces the reports (a new showing of the view).
    void setReports(Reports reports) { reports_ = std::move(reports); }
    /// Streams `prompt` over `selectedText`; `onGeneratedTitle` hears every title the answer gives.
    void runAIPreset(std::string prompt, std::string title, std::string selectedText,
                     OnGeneratedTitle onGeneratedTitle = nullptr);
    // What the palette asks of a view without the controller's AI callbacks.
    /// Runs the AI preset of an action id; false for an id without a preset.
    bool runPresetAction(const std::string& actionID, std::string selectedText);
    /// A typed instruction, over the selection or (without the context) on its own.
    void runPrompt(const std::string& text, bool includeContext, std::string selectedText);
    /// Saves the instruction as an AI tool (or finds the one it is) and runs it; the tool takes
    /// the title the model gives.
    void saveAndRunPrompt(const std::string& text, std::string selectedText);

    /// Cancels the running task, if any, and clears the processing flag.
    void cancelAITask();
    bool isProcessingAI() const { return processing_; }

private:
    struct Run;

    void batch(const std::shared_ptr<Run>& run, const std::string& pieces);
    void end(const std::shared_ptr<Run>& run, const AIStreamRunner::Outcome& outcome);
    void fail(const Run& run, const std::string& description);
    void setProcessing(bool processing);

    AIServiceManager& ai_;
    Reports reports_;
    std::optional<core::CancellationToken> task_;
    bool processing_ = false;
    AIStreamRunner stream_;  // last: its runs are cancelled first on destruction
};

/// The palette's AI callbacks of a showing: the controller's where it gave them, else the
/// view's own run (`run`, none: nothing runs) over `selectedText` after leaving the palette.
/// An AI preset's id is reported performed either way.
void paletteAIRuns(PopupSearchCallbacks& palette, const PopupBarCallbacks& bar, std::function<PopupViewAIRun*()> run,
                   const std::string& selectedText);

}  // namespace app
