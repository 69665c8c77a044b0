#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/Task.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupControlling.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPresenting.hpp"
#include "QuorinAction/UI/Popup/Controllers/ActionRunner.hpp"
#include "QuorinAction/UI/Popup/Controllers/PaletteRowRunning.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPointerController.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupShowingState.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupResultDelivery.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/AIRunController.hpp"
#include "QuorinAction/UI/Popup/Controllers/ResultCardController.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupRunCollaborators.hpp"

namespace app {

/// The one owner of the floating action bar, for the life of the process. Each selection opens
/// a showing (`show`) with a session id of its own; the showing switches between the bar, the
/// palette and the card and is torn down by `hide()`. Everything views observe lives in the
/// mode store. Main thread only; every callback it hands out holds it weakly and checks the
/// session before it acts.
class PopupWindowController final : public PopupPresenting, public PopupControlling {
public:
    using ClickIntent = core::ActionResultDelivery::ClickIntent;

    struct Collaborators {
        core::SettingsStore& settings;
        /// The AI presets and providers the runs read.
        AIServiceManager& ai;
        std::shared_ptr<core::Clock> clock;
        /// Makes the panel on the first showing; it is kept after.
        std::function<std::unique_ptr<PopupPanelPort>()> makePanel;
        std::shared_ptr<PopupBarView> barView;
        std::shared_ptr<PopupScreens> screens;
        std::shared_ptr<PopupFocus> focus;
        std::shared_ptr<PopupActionSource> actions;
        std::shared_ptr<PaletteRowSwitch> paletteRows;
        // A panel this build lacks is absent (null) and its steps are skipped.
        std::shared_ptr<PopupToastControlling> toast = nullptr;
        std::shared_ptr<PopupSubBarControlling> subBar = nullptr;
        std::shared_ptr<PopupTooltipControlling> tooltip = nullptr;
        std::shared_ptr<PopupEventMonitors> monitors = nullptr;
        /// None: no inline results.
        std::shared_ptr<InlineResultEvaluating> inlineResults = nullptr;
        /// None: pasting is never probed (unknown).
        std::shared_ptr<PopupPasteProbe> pasteProbe = nullptr;
        PopupPresentationPolicy presentation = {};
        /// The palette's rows for the palette-row shortcuts; none: they run nothing.
        std::shared_ptr<PaletteRowRunning> paletteRowRunner = nullptr;
        /// Builds the palette's index of a showing's catalogue ahead of the palette; none: the
        /// palette builds its own when it opens.
        std::function<void(const core::ActionList& catalogue)> prewarmPaletteIndex = nullptr;
        // Hover and the sub-bar's look
        /// Where the bar's pointer location is published; null: nowhere.
        PopupHoverState* hoverState = nullptr;
        /// Whether the desktop's appearance is dark; none: light.
        std::function<bool()> systemIsDark = nullptr;
        // The result card and the AI runs; a port left out skips its steps.
        std::shared_ptr<AIRunToast> aiToast = nullptr;
        std::shared_ptr<CardEffectDelivery> cardDelivery = nullptr;
        std::shared_ptr<PopupAppearancePort> appearance = nullptr;
        /// The pointer in logical pixels; none: card gestures pass their own locations.
        std::function<core::Point()> pointerLocation = nullptr;
        /// Makes the card's editable field the first responder; false when there is none.
        std::function<bool()> focusCardField = nullptr;
        std::function<void(const std::string& actionID)> recordUsage = nullptr;
        /// None: a thread per AI run.
        std::shared_ptr<core::Workers::Launcher> aiWorkers = nullptr;
        /// Running actions and carrying out their results.
        PopupRunCollaborators runs = {};
    };

    explicit PopupWindowController(Collaborators collaborators);
    ~PopupWindowController() override;
    PopupWindowController(const PopupWindowController&) = delete;
    PopupWindowController& operator=(const PopupWindowController&) = delete;

    // Queries

    PopupModeStore& modeStore() { return modeStore_; }
    const PopupModeStore& modeStore() const { return modeStore_; }
    /// The current showing: its session, selection, placement, tasks and pointer.
    const PopupShowingState& showing() const { return showing_; }
    /// The panel, once a showing made it.
    PopupPanelPort* panel() const { return panel_.get(); }

    // PopupPresenting

    void show(const core::SelectionContext& context, std::optional<bool> pasteAvailable) override;
    bool isCardModal() const override;
    std::optional<core::SelectionContext> currentContext() const override {
        return showing_.context ? std::optional(showing_.context->selection) : std::nullopt;
    }
    std::optional<std::filesystem::path> presentedFile() const override;
    void setOnboardingVisible(bool visible) override { showing_.isOnboardingVisible = visible; }

    // PopupControlling

    bool isVisible() const override;
    PopupMode mode() const override { return modeStore_.mode.get(); }
    void toggleMode() override;
    void enterSearch() override { enterSearch(std::nullopt, std::nullopt); }
    void show(const core::SelectionContext& context, std::optional<bool> pasteAvailable,
              PopupMode initialMode) override;
    /// Runs a row of the palette on screen; false while the bar or a card shows.
    bool runPaletteRow(int row) override;
    std::optional<core::ActionContext> currentActionContext() const override {
        return showing_.context ? std::optional(*showing_.context) : std::nullopt;
    }
    void runBoundAction(const core::ActionPtr& action, const core::ActionContext& context,
                        std::optional<bool> pasteAvailable) override;
    std::optional<PasteProbe> preparePasteProbe(const gleaner::RunningApplication& app,
                                                const core::AppPolicyContext& policy) override;

    // Showing and hiding

    /// Opens a showing. With `preservedSessionID` the session and the given streaming task
    /// carry over (an AI run bringing the bar back); otherwise the old session ends first.
    void show(const core::SelectionContext& context, std::optional<bool> pasteAvailable,
              const std::optional<std::string>& preservedSessionID,
              std::optional<core::CancellationToken> streamingTask, PopupMode initialMode);
    /// Tears the showing down in a fixed order; draws a new session id even when nothing shows.
    void hide();
    /// The loading toast's cancel: the tasks stop, the bar stays, the session stays.
    void cancelActiveTasks();
    /// Remembers the front application once per showing, never this one.
    void captureFrontmostAppIfNeeded();

    // Search mode

    /// Turns the showing into the palette, optionally scoped, centred on the button that asked.
    void enterSearch(std::optional<SearchScope> scope, std::optional<core::Rect> buttonLocalFrame);
    /// The palette scoped to a group's members.
    void enterScopedSearch(const core::ActionPtr& group, std::optional<core::Rect> buttonLocalFrame);
    void focusSearchField();
    /// Back to the bar, or hidden when the showing began in search.
    void exitSearch();

    // Callbacks of the bar view (also used by the other popup controllers)

    void registerStreamingTask(std::optional<core::CancellationToken> task);
    void registerLoadingTask(core::CancellationToken task, std::string loadingID);
    void setAIProcessing(bool processing, const std::string& sessionID);
    void willPerformAction(const core::ActionPtr& action, ClickIntent intent);
    void pinCard();
    /// Runs an action of this showing (a click, a right click, a palette row).
    void runAction(const core::ActionPtr& action, const core::ActionContext& context, bool isSecondaryClick);
    /// A toast at a screen point, else at the popup.
    void showToast(const core::StatusFeedback& feedback, std::optional<core::Point> at) override;
    core::ActionList searchCatalog(const core::ActionContext& context) override { return c_.actions->searchCatalog(context); }
    /// A result the bar reports itself (an inline result's text, a completion), for the action
    /// it announced last.
    void deliverReportedResult(const core::ActionResult& result);
    /// Forgets the tracked loading run while it is still `loadingID`.
    void endLoadingTask(const std::string& loadingID);
    ActionRunner& runner() { return *runner_; }
    PopupResultDelivery& delivery() { return *delivery_; }

    /// Dismissal, hover, the sub-bar and the tooltip: the input monitors, the desktop's notices
    /// and the bar view's hover requests.
    PopupPointerController& pointer() { return *pointer_; }
    // The result card and the AI runs
    ResultCardController& resultCard() { return *resultCard_; }
    AIRunController& aiRuns() { return *aiRuns_; }
    void runAIPreset(std::string prompt, std::string title, std::optional<std::string> loadingMessage = std::nullopt,
                     std::optional<std::string> inputText = std::nullopt,
                     AIRunController::OnGeneratedTitle onGeneratedTitle = nullptr) {
        aiRuns_->runAIPreset(std::move(prompt), std::move(title), std::move(loadingMessage), std::move(inputText),
                             std::move(onGeneratedTitle));
    }
    void exitContent() { resultCard_->exitContent(); }
    /// Runs the AI preset of an AI action id (the bar's, a palette row's, a hotkey's); an id
    /// without a preset runs nothing.
    void runAIAction(const std::string& actionID);

private:
    template <typename Body>
    auto weakly(Body body) const;
    core::Rect screenBounds() const;
    static core::Size sanitizedPopupSize(std::optional<core::Size> size);
    std::string nextSessionID();
    void enterKeyMode();
    void exitKeyMode();
    void postFocusSearchField();
    /// The inline results of the evaluation list (the bar's inline actions, then the palette's
    /// others) that the bar can show when it opens, at once; the rest on the queue's next turn,
    /// after the bar is on screen, in the same order and the same session. All at once when the
    /// showing opens in the palette.
    void startInlineResults(bool inSearch);
    void startWaitingInlineResults();
    /// `session`: the showing's id, shared by the callbacks of one batch of evaluations (made by
    /// the first that needs it).
    void startInlineResult(const core::ActionPtr& action, const std::string& id, std::uint64_t textHash,
                           std::shared_ptr<const std::string>& session);
    PopupBarCallbacks makeCallbacks();
    SubBarCallbacks makeSubBarCallbacks();
    void runSecondaryClick(const core::ActionPtr& action);
    void makeCardAndAIRuns();
    void makePointer();
    void makeRunner();
    /// `hide()` for a dismissal rule, saying which one in the log.
    void dismiss(std::string_view why);
    /// `hide()` asked for by a command or a result rather than a dismissal rule, saying which.
    void closeFor(std::string_view why);

    Collaborators c_;
    // Made once: they find the showing through the controller and the session the view passes.
    std::shared_ptr<const PopupBarCallbacks> callbacks_;
    std::unique_ptr<PopupPanelPort> panel_;
    PopupModeStore modeStore_;
    std::vector<core::Subscription> cancellables_;
    std::string sessionBase_;
    std::uint64_t sessionCount_ = 0;
    PopupShowingState showing_;
    /// The evaluation list's rest, left for after the bar is on screen: the ids already started
    /// and the selection's hash; none once started, and for a later showing.
    struct WaitingInlineResults {
        std::uint64_t showing = 0;
        std::uint64_t textHash = 0;
        /// The actions started at once, from the bar's own list.
        std::vector<const core::Action*> started;
    };
    std::optional<WaitingInlineResults> waitingInline_;
    std::uint64_t showCount_ = 0;
    // Lent the showing; the card before the AI runs, which stream into it.
    std::unique_ptr<PopupPointerController> pointer_;
    std::unique_ptr<ResultCardController> resultCard_;
    std::unique_ptr<AIRunController> aiRuns_;
    // Lets deferred steps and callbacks that outlive the controller find that out.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    // Runs and their deliveries hold the controller weakly through `alive_`.
    std::shared_ptr<PopupResultDelivery> delivery_;
    std::unique_ptr<ActionRunner> runner_;
};

template <typename Body>
auto PopupWindowController::weakly(Body body) const {
    return [alive = std::weak_ptr<char>(alive_), body = std::move(body)](auto&&... args) {
        if (alive.lock()) body(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace app
