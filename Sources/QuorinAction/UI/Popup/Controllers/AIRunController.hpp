#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/ActionContext.hpp"
#include "Core/Selection/Geometry.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Controllers/AIStreamRunner.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupShowingState.hpp"
#include "QuorinAction/UI/Popup/Controllers/ResultCardController.hpp"
#include "QuorinAction/UI/Popup/Controllers/ResultCardPorts.hpp"

namespace app {

class AIServiceManager;

/// The popup's AI requests: a preset or palette prompt streamed into the result card, and
/// follow-up refinements of the card. The provider is read once per run; its blocking stream
/// runs on a worker under the run's token, and pieces reach the main queue in batches (pieces
/// that arrive while the previous batch still waits are joined to it). Everything a superseded
/// run posts is dropped; the current run stops once its token is cancelled or the popup's
/// session changed. Main thread only.
class AIRunController final {
public:
    using OnGeneratedTitle = std::function<void(const std::string&)>;

    /// The popup window controller as the AI runs see it. The references are its members and
    /// outlive this object.
    struct Host {
        AIServiceManager& ai;
        PopupModeStore& store;
        /// Its session, selection, streaming task and the bar's last frame.
        PopupShowingState& showing;
        ResultCardController& card;
        std::function<PopupPanelPort*()> panel;
        std::function<void()> hidePopup;
        /// Brings the bar back for the selection, keeping the session and the task.
        std::function<void(const core::SelectionContext&, std::optional<bool> pasteAvailable,
                           const std::string& session, std::optional<core::CancellationToken> task)>
            reshow;
        std::function<void()> cancelActiveTasks;
        /// None: no toasts.
        std::shared_ptr<AIRunToast> toast;
        /// Counts a use of an action id; none: nothing counted.
        std::function<void(const std::string&)> recordUsage;
        /// None: standing threads, one more while all are busy.
        std::shared_ptr<core::Workers::Launcher> launcher;
    };

    explicit AIRunController(Host host);
    ~AIRunController();
    AIRunController(const AIRunController&) = delete;
    AIRunController& operator=(const AIRunController&) = delete;

    /// Hides the bar behind a cancellable loading toast and streams the answer into the card.
    /// `inputText` none: the selection's text.
    void runAIPreset(std::string prompt, std::string title, std::optional<std::string> loadingMessage,
                     std::optional<std::string> inputText, OnGeneratedTitle onGeneratedTitle);
    /// Refines the shown card with the typed instruction.
    void runFollowUp(std::string_view text);
    /// Puts back the card shown before the running refinement.
    void cancelFollowUp();
    /// The palette's apply (with the selection) and ask (without) rows; `replace` does not
    /// change the run.
    void runAIPrompt(std::string_view text, bool replace, bool includeContext);
    /// The palette's save row: reuses or makes an AI tool for the instruction, then runs it.
    void saveAndRunAIPrompt(std::string_view text, bool replace);

private:
    using Outcome = AIStreamRunner::Outcome;
    struct PresetRun;
    struct Refinement;
    using RunID = AIStreamRunner::RunID;

    template <typename Body>
    auto weakly(Body body) const;

    void presetBatch(const std::shared_ptr<PresetRun>& run, const std::string& batch);
    void presetEnd(const std::shared_ptr<PresetRun>& run, const Outcome& outcome);
    bool presetStopped(const PresetRun& run) const;
    void presetStop(PresetRun& run);
    void presetFinish(PresetRun& run);
    void presetReshow(const PresetRun& run);
    void presetCard(const PresetRun& run, std::string text, bool isError, std::string title, bool streaming);

    void refineCard(const ResultCardPayload& card, const std::string& instruction, const std::string& title);
    bool stillRefining(const Refinement& refinement) const;
    void refinementBatch(const std::shared_ptr<Refinement>& refinement, const std::string& batch);
    void refinementEnd(const std::shared_ptr<Refinement>& refinement, const Outcome& outcome);
    void refinementFinish(Refinement& refinement);
    void freezeCardSizeForRefinement();
    void restoreRefiningCard();
    std::optional<core::Rect> panelAnchor() const;
    void finishTask(const core::CancellationToken& token);

    Host h_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    AIStreamRunner stream_;  // last: its runs are cancelled first on destruction
};

}  // namespace app
