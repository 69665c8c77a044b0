#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/Settings/ActionUsageStore.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupDeliveryContext.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupResultDelivery.hpp"

namespace app {

/// The one place the popup performs actions: clicks on the bar and the sub-bar, right clicks,
/// action hotkeys and palette rows. Each run takes its delivery context when it starts and keeps
/// it, under its own run id, until its result is delivered; the use is recorded before the run.
/// An inline action delivers its stored result, or the outcome of this session's evaluation
/// still running, before it is performed. `perform` runs on a worker; a failure is logged and
/// shown as an error toast. Actions that show loading run with the popup hidden behind a
/// cancellable loading toast, one tracked at a time. Main thread only.
class ActionRunner final {
public:
    using ClickIntent = core::ActionResultDelivery::ClickIntent;

    /// The popup as runs see it; the window controller supplies it.
    struct Host {
        std::function<void(ClickIntent)> setClickIntent;
        /// The selection of the current showing; none while hidden.
        std::function<std::optional<core::SelectionContext>()> currentSelection;
        /// The application the selection came from; none when unknown or this one.
        std::function<std::optional<core::RunningApplication>()> targetApplication;
        std::function<std::string()> sessionID;
        /// The stored inline result of an action id in the current showing.
        std::function<std::optional<std::string>(const std::string&)> inlineResult;
        /// Starts at once the showing's inline evaluations still waiting for their turn.
        std::function<void()> startWaitingInlineResults;
        std::function<bool()> isPanelVisible;
        std::function<void()> hide;
        /// A new showing of the bar, in its actions mode.
        std::function<void(const core::SelectionContext&, std::optional<bool> pasteAvailable)> show;
        std::function<void(std::optional<bool>)> setCanPaste;
        std::function<std::optional<core::Rect>()> toastAnchor;
        /// Tracks the loading run (cancelling the one tracked before); hiding cancels it.
        std::function<void(core::CancellationToken, std::string loadingID)> registerLoadingTask;
        /// Forgets the tracked loading run, only while it is still `loadingID`.
        std::function<void(const std::string& loadingID)> endLoadingTask;
        /// The loading toast's cancel: the tracked tasks stop and the toast goes.
        std::function<void()> cancelActiveTasks;
        /// An AI preset started by its hotkey; empty: such hotkeys are dropped.
        std::function<void(const core::ActionPtr&)> runAIPreset;
    };

    struct Ports {
        core::SettingsStore& settings;
        std::shared_ptr<PopupResultDelivery> delivery;
        std::shared_ptr<PopupToastControlling> toast = nullptr;
        /// None: no evaluation is ever awaited.
        std::shared_ptr<InlineResultEvaluating> inlineResults = nullptr;
        /// The user's delivery preference for an action id; empty: none.
        std::function<std::optional<core::ResultDeliveryPreference>(const std::string&)> deliveryPreference = {};
        /// The icon the user sees for an action; empty: the action's own.
        std::function<core::ActionIcon(const core::Action&)> displayIcon = {};
        /// Tests run the workers on demand; null: the delivery's standing threads, one more while
        /// all are busy.
        std::shared_ptr<core::Workers::Launcher> launcher = nullptr;
        /// The record of recent use; null: one of the runner's own over `settings`.
        core::ActionUsageStore* usage = nullptr;
    };

    ActionRunner(Ports ports, Host host);
    ~ActionRunner();
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    /// Where a run was asked for; a failure's log line names the sub-bar.
    enum class Source { bar, subBar };

    /// A click (right click: `isSecondaryClick`), a hotkey or a palette row.
    void runAction(const core::ActionPtr& action, const core::ActionContext& context, bool isSecondaryClick,
                   Source source = Source::bar);
    /// An action hotkey: shows the popup for the context's selection when it is hidden, else
    /// updates the paste flag it knows, then runs the action as a primary click.
    void runBoundAction(const core::ActionPtr& action, const core::ActionContext& context,
                        std::optional<bool> pasteAvailable);
    /// With the popup hidden behind a cancellable loading toast.
    void runLoadingAction(const core::ActionPtr& action, const core::ActionContext& context, bool isSecondaryClick);

    /// The delivery context of an action with the current showing and an intent.
    PopupDeliveryContext deliverySnapshot(const core::Action& action, ClickIntent intent) const;
    /// Runs started and not yet delivered, each with its context.
    const std::map<std::uint64_t, PopupDeliveryContext>& runsInFlight() const { return inFlight_; }
    const core::ActionUsageStore& usage() const { return usage_; }
    /// A use the popup counts without running anything here (an AI member handed to the card).
    void recordUsage(const std::string& actionID) { usage_.record(actionID); }

private:
    struct Outcome {
        std::optional<core::ActionResult> result;
        std::exception_ptr error;
    };

    std::uint64_t beginRun(const core::Action& action, ClickIntent intent);
    core::ActionContext runContext(const core::Action& action, const core::ActionContext& given,
                                   bool isSecondaryClick) const;
    void perform(std::uint64_t run, const core::ActionPtr& action, const core::ActionContext& context,
                 std::function<void(Outcome)> then, std::optional<core::CancellationToken> token = std::nullopt);
    void performAndDeliver(std::uint64_t run, const core::ActionPtr& action, const core::ActionContext& context,
                           Source source);
    void deliver(std::uint64_t run, const core::ActionResult& result);
    void fail(std::uint64_t run, const std::string& actionID, const std::exception_ptr& error, Source source);
    void settleLoading(std::uint64_t run, const std::string& actionID, const std::string& loadingID,
                       const core::CancellationToken& token, Outcome outcome);
    template <typename Body>
    auto weakly(Body body) const;

    Ports p_;
    Host host_;
    std::optional<core::ActionUsageStore> ownUsage_;
    core::ActionUsageStore& usage_;
    std::uint64_t nextRun_ = 0;
    std::map<std::uint64_t, PopupDeliveryContext> inFlight_;
    // The loading run whose toast is up, so only its own end or cancel takes the toast down.
    std::optional<std::string> loadingToastOwner_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    core::Workers workers_;  // last: its runs end before the rest goes
};

}  // namespace app
