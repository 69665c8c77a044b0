#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/Actions/ConfigurationRequest.hpp"
#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Effects/ActionResultHandler.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupDeliveryContext.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardPayload.hpp"

namespace app {

/// Carries out action results for the popup: decides, from a run's delivery context, which
/// result really happens (the click, the action's delivery, the user's preference, pasting
/// possible now), whether the popup closes and which toast follows; shows text and files in the
/// result card, configuration requests through the application, toasts on the toast panel, and
/// hands every other result to the result handler on a worker.
///
/// A paste goes to the selection's window only: when that window is not active (the popup just
/// hid), delivery waits a short while for it, woken by the active-window watcher, and copies
/// the text otherwise. The effects of a sequence run one after another. Main thread only; a
/// started effect runs to its end whether or not the popup still shows.
class PopupResultDelivery final {
public:
    using Context = PopupDeliveryContext;
    using Done = std::function<void()>;

    /// The popup as delivery sees it; the window controller supplies it.
    struct Host {
        std::function<std::optional<bool>()> canPaste;
        std::function<void(std::optional<bool>)> setCanPaste;
        /// Opens the result card of the current showing.
        std::function<void(ResultCardPayload)> showResultCard;
        /// Opens a new showing of the bar for a selection (a loading run's text result).
        std::function<void(const core::SelectionContext&, std::optional<bool> pasteAvailable)> showForSelection;
        /// The popup's frame, else its last one; none before any showing.
        std::function<std::optional<core::Rect>()> toastAnchor;
    };

    struct Ports {
        core::SettingsStore& settings;
        std::shared_ptr<core::Clock> clock;
        /// Null: every effect fails with an error toast.
        std::shared_ptr<ActionResultHandler> resultHandler = nullptr;
        /// Null: no toasts.
        std::shared_ptr<PopupToastControlling> toast = nullptr;
        /// Null: pasting is never known to be possible, so pastes become copies.
        std::shared_ptr<PopupPasteProbe> pasteProbe = nullptr;
        /// The application whose window is active now, this process's included; none when
        /// the desktop cannot tell.
        std::function<std::optional<core::RunningApplication>()> activeApplication = {};
        /// Announces each change of the active window; null: the target is checked once more
        /// at the end of the wait.
        const core::Published<std::optional<std::uint64_t>>* activeWindow = nullptr;
        /// This process: its active window is never a paste target. 0: this process.
        pid_t ownProcess = 0;
        /// Asks the application to open an action's configuration page.
        std::function<void(const core::ConfigurationRequest&)> openConfiguration = {};
        /// Tests run the workers on demand; null: standing threads, one more while all are busy.
        std::shared_ptr<core::Workers::Launcher> launcher = nullptr;
        /// How long a paste waits for its target window to be active again.
        double targetWaitSeconds = 0.3;
    };

    PopupResultDelivery(Ports ports, Host host);
    ~PopupResultDelivery();
    PopupResultDelivery(const PopupResultDelivery&) = delete;
    PopupResultDelivery& operator=(const PopupResultDelivery&) = delete;

    /// Whether the popup closes before the result is carried out: a text or file result goes
    /// to the card and keeps it; any other closes it by its `dismissesPopup`.
    static bool shouldDismiss(const core::ActionResult& result, const Context& context);

    /// Carries out a result in the visible popup (or after it hid). `done` runs on the main
    /// thread once every effect of it has ended. `suppressDeliveryToast`: the result brings
    /// its own toast.
    void handleActionResult(const core::ActionResult& result, const std::optional<Context>& context,
                            bool suppressDeliveryToast, Done done = {});
    /// Settles a loading run's result in place of its loading toast.
    void settleLoadingResult(const core::ActionResult& result, const Context& context, bool suppressDeliveryToast,
                             Done done = {});
    /// An error toast for a failure, anchored at the popup.
    void showError(const std::exception_ptr& error);
    /// At a screen point (a 1 x 1 anchor), else at the popup, else where the last toast was.
    void showToast(const core::StatusFeedback& feedback, std::optional<core::Point> at = std::nullopt);

    /// The "Saved to <folder>" toast for the current "fileSaveLocation".
    core::StatusFeedback savedToToast() const;

    /// Where effects run; the action runner performs on the same threads, so that the thread
    /// that performed an action, still polling, carries out its effect without a wake-up.
    const std::shared_ptr<core::Workers::Launcher>& launcher() const { return launcher_; }

private:
    using Resolved = std::function<void(core::ActionResultDelivery::Resolution)>;
    struct TargetWait;

    void handleEffect(const core::ActionResult& raw, const std::optional<Context>& context, bool suppress, Done done);
    void resolveDelivery(const core::ActionResult& raw, const std::optional<Context>& context, bool suppress,
                         Resolved then);
    void awaitTarget(const std::optional<core::RunningApplication>& target, std::function<void(bool)> then);
    bool isTargetActive(const std::optional<core::RunningApplication>& target) const;
    void probe(const std::optional<Context>& context, std::function<void(std::optional<bool>)> then);
    void runHandler(const core::ActionResult& result, const std::optional<Context>& context,
                    std::function<void(std::exception_ptr)> then);
    std::optional<core::StatusFeedback> toastAfterSuccess(const core::ActionResult& result,
                                                          const std::optional<core::StatusFeedback>& resolved,
                                                          const std::optional<Context>& context) const;
    void reopenWithCard(const Context& context, ResultCardPayload card, Done done);
    template <typename Body>
    auto weakly(Body body) const;

    Ports p_;
    Host host_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    std::shared_ptr<core::Workers::Launcher> launcher_;
    core::Workers workers_;  // last: its runs end before the rest goes
};

}  // namespace app
