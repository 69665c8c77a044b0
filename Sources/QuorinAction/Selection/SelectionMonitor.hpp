#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Selection/SelectionContext.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Task.hpp"
#include "Gleaner/AppIdentity.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "Gleaner/SelectionBridge.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "Gleaner/Platform/ClickCounter.hpp"
#include "QuorinAction/Platform/ClipboardTextReading.hpp"
#include "QuorinAction/Platform/EditableTextHitTesting.hpp"
#include "Gleaner/Platform/GestureEvent.hpp"

namespace app {

using gleaner::GestureEvent;
using gleaner::GestureEventSource;

/// The monitor's questions to the desktop and the shell, given at construction; each may be
/// replaced later on the main thread.
struct SelectionMonitorHooks {
    using PasteProbe = std::shared_future<std::optional<bool>>;

    std::function<std::optional<gleaner::RunningApplication>()> frontmostAppProvider = [] {
        return std::optional<gleaner::RunningApplication>();
    };
    std::function<core::CursorClass()> currentCursorProvider = [] { return core::CursorClass::unknown; };
    std::function<bool(const std::optional<std::string>&)> isExcludedBundle;
    std::function<bool()> isSuppressed = [] { return false; };
    std::function<bool(const std::optional<std::string>&)> isSuppressedForApp = [](const auto&) { return false; };
    std::function<bool(core::Point)> isSystemChromeAt = [](core::Point) { return false; };
    /// Whether another application's window covers the point, so that a synthetic copy would go
    /// astray; `frontmost` is the process of the application just read as the front one (0: none).
    std::function<bool(core::Point, pid_t frontmost)> isOverlayPresent = [](core::Point, pid_t) { return false; };
    /// Starts, without waiting, what `isOverlayPresent` will ask, just before the front
    /// application is asked for: the two answers then come in one wait. None: nothing ahead.
    std::function<void()> prepareOverlayCheck;
    std::function<core::AppPolicyContext(const std::optional<std::string>&)> policyResolver;
    std::function<std::optional<PasteProbe>(const gleaner::RunningApplication&, const core::AppPolicyContext&)>
        preparePasteProbe;
    /// Starts work that the bar will want for this selection (search index, inline results).
    std::function<void(const core::SelectionContext&)> prewarm;
    /// Runs the hand-off to the popup, perhaps on a later turn once prewarmed results are in;
    /// never blocks. None: the hand-off is immediate. A newer selection supersedes a waiting one.
    std::function<void(std::function<void()> handOff)> awaitPrewarmed;
    std::function<std::vector<gleaner::ScreenArea>()> screens = [] { return std::vector<gleaner::ScreenArea>(); };
};

/// Turns the user's gestures anywhere on the desktop into selections: a release after a drag or
/// a multi-click, a still press held for the hold duration (over empty editable text it offers
/// the clipboard's text), and the select and extend keys after a short debounce. Each attempt
/// reads the selection on a worker, builds Core's context, remembers it for the hotkey and,
/// when automatic appearance allows, hands it on. Confined to the main thread except for
/// `currentSelection`, which blocks and is called from a worker.
class SelectionMonitor final : public core::SelectionMonitoring,
                               public SelectionMonitorHooks,
                               public std::enable_shared_from_this<SelectionMonitor> {
public:
    /// What one read is asked; the X server time of the gesture lets the reader trust PRIMARY
    /// only when its owner took it since.
    struct ReadRequest {
        core::AppIdentity app;
        core::AppPolicyContext policy;
        core::CursorClass cursor = core::CursorClass::unknown;
        bool isSelectAll = false;
        bool allowCopyFallback = false;
        bool requireCopyEvidence = false;
        std::optional<std::uint32_t> gestureTime;
        gleaner::SelectionRetrievalCoordinator::Gesture gesture = gleaner::SelectionRetrievalCoordinator::Gesture::unknown;
        std::optional<std::uint32_t> lastInputTime = std::nullopt;  // a keyboard gesture's last key
    };
    using Reader = std::function<gleaner::SelectionBridge::Details(const ReadRequest&)>;
    using Hooks = SelectionMonitorHooks;
    /// Runs a blocking job off the main thread.
    using Background = std::function<void(std::function<void()>)>;

    struct Collaborators {
        core::SettingsStore& settings;
        std::shared_ptr<core::Clock> clock = nullptr;
        std::shared_ptr<GestureEventSource> events = nullptr;  // none: events come through `handleEvent`
        Reader reader = {};                                    // none: the library's coordinator
        Background background = {};                            // none: a standing reader thread
        std::shared_ptr<ClipboardTextReading> clipboard = nullptr;
        std::shared_ptr<EditableTextHitTesting> hitTest = nullptr;
        std::uint32_t doubleClickInterval = 400;  // milliseconds, the desktop's setting
        /// None for `isExcludedBundle` and `policyResolver`: the application's filter and rules.
        Hooks hooks = {};
    };

    static std::shared_ptr<SelectionMonitor> create(Collaborators collaborators);
    /// Reads through the selection library's coordinator with its platform services.
    static Reader libraryReader();
    ~SelectionMonitor() override;

    // core::SelectionMonitoring
    SelectionCallback onSelection() const override { return onSelection_; }
    void setOnSelection(SelectionCallback callback) override { onSelection_ = std::move(callback); }
    std::optional<core::RememberedSelection> latestSelection() const override;
    std::optional<core::RememberedSelection> currentSelection(
        const std::optional<std::string>& bundleIdentifier) override;
    std::optional<core::RememberedSelection> synchronousSelection(
        const std::optional<std::string>& bundleIdentifier) const override;
    void clearSelection() override;
    /// Starts the event feed; false when it could not start (the monitor then stays stopped).
    void start() override;
    void stop() override;
    bool isRunning() const { return running_; }

    /// The event feed's entry; tests call it directly. Main thread.
    void handleEvent(const GestureEvent& event);

    /// A selection worth showing: substantial and at most 10,485,760 bytes of UTF-8.
    static bool isUsableText(const std::string& text);

    /// How long a hand-off waits, once the text is read, for the paste-availability answer that
    /// ran alongside the read; past it the answer is unknown.
    static constexpr std::chrono::milliseconds pasteProbeBudget{30};

    core::Point currentMouseLocation() const { return pointer_; }
    bool primaryButtonPressed() const { return buttonDown_; }

private:
    /// Counts hand-offs, so a deferred one knows whether a newer selection came since.
    std::uint64_t handOffGeneration_ = 0;
    struct Attempt;
    using Details = gleaner::SelectionBridge::Details;

    explicit SelectionMonitor(Collaborators collaborators);

    void handleMouseDown(const GestureEvent& event);
    void handleMouseDragged(core::Point point);
    void handleMouseUp(const GestureEvent& event);
    void handleKeyDown(const GestureEvent& event);
    void handleSelectionTrigger(bool isSelectAll, std::uint32_t serverTime);

    void startHold(double duration, core::Point press, std::uint32_t serverTime);
    void confirmHold(const std::shared_ptr<Attempt>& attempt, core::Point press, std::uint32_t serverTime);
    void readHold(const std::shared_ptr<Attempt>& attempt, core::Point press, std::uint32_t serverTime);
    void finishHold(const std::shared_ptr<Attempt>& attempt, const Details& details, std::optional<bool> canPaste,
                    PressTarget target, core::Point press, core::Point pointer,
                    const gleaner::RunningApplication& app, const core::AppPolicyContext& policy,
                    core::CursorClass cursor);
    void runMouseUp(const std::shared_ptr<Attempt>& attempt, const gleaner::RunningApplication& app,
                    core::Point release, std::optional<core::Point> down, std::uint32_t serverTime);
    void runKeyboard(const std::shared_ptr<Attempt>& attempt, bool isSelectAll, std::uint32_t serverTime,
                     std::uint32_t lastKeyTime);
    void deliverSelection(const std::shared_ptr<Attempt>& attempt, const Details& details,
                          const gleaner::RunningApplication& app, const core::AppPolicyContext& policy,
                          core::Point cursorPosition, std::optional<core::Point> mouseDownLocation,
                          std::optional<bool> canPaste);

    /// Reads on a worker, waits for the paste probe there, and continues on the main thread
    /// unless the attempt was cancelled meanwhile.
    void readInBackground(const std::shared_ptr<Attempt>& attempt, ReadRequest request,
                          std::optional<PasteProbe> probe, std::optional<core::Point> hitTestPoint,
                          std::function<void(const Details&, std::optional<bool>, PressTarget)> then);

    bool shouldSuppress(const std::optional<std::string>& bundleIdentifier) const;
    /// Hands the selection to `onSelection_`, through `awaitPrewarmed` when set.
    void handOff(const core::SelectionContext& context, std::optional<bool> canPaste);
    static void logHandOff(const Attempt& attempt, const core::AppIdentity& identity,
                           std::optional<gleaner::SelectionStrategy> strategy, const std::string& text);
    static void logMiss(const Attempt& attempt, const core::AppIdentity& identity);
    bool isPaused() const;
    void cancelHold();
    void cancelDebounce();
    void setLatest(std::optional<core::RememberedSelection> selection);
    std::optional<PasteProbe> probeFor(const gleaner::RunningApplication& app, const core::AppPolicyContext& policy);
    /// Starts the paste probe of a keyboard gesture's first key, for the window in front.
    void probeAtFirstKey();
    /// The probe started at the gesture's first key when it was for `app`'s window, else a new one.
    std::optional<PasteProbe> keyGestureProbe(const gleaner::RunningApplication& app,
                                              const core::AppPolicyContext& policy);

    core::SettingsStore& settings_;
    std::shared_ptr<core::Clock> clock_;
    std::shared_ptr<GestureEventSource> events_;
    Reader reader_;
    Background background_;
    // Wakes the default reader thread ahead of a read; none with a caller's background.
    std::function<void()> anticipateRead_;
    std::shared_ptr<ClipboardTextReading> clipboard_;
    std::shared_ptr<EditableTextHitTesting> hitTest_;
    gleaner::ClickCounter clicks_;

    SelectionCallback onSelection_;
    bool running_ = false;

    // Press state.
    std::optional<core::Point> mouseDownLocation_;
    bool mouseDownWasSystemChrome_ = false;
    bool pressInOwnWindow_ = false;
    bool triggeredByHold_ = false;
    int pressClickCount_ = 0;
    // X server time of the press that began the current click series: an application that takes
    // PRIMARY at the second press of a double-click takes it within the gesture.
    std::uint32_t gesturePressTime_ = 0;
    // X server time of the first select key of the series the keyboard debounce is waiting on.
    std::uint32_t keyGestureTime_ = 0;
    // The paste probe started at that key, with the window it asks about.
    struct FirstKeyProbe {
        pid_t process = 0;
        std::uint64_t window = 0;
        PasteProbe probe;
    };
    std::optional<FirstKeyProbe> firstKeyProbe_;
    core::Point pointer_;
    bool buttonDown_ = false;

    std::shared_ptr<Attempt> mouseHoldTask_;
    // Guarded by `mutex_` too, for `currentSelection` on a worker.
    std::shared_ptr<Attempt> debounceTask_;
    std::optional<core::RememberedSelection> latestSelection_;
    mutable std::mutex mutex_;
};

}  // namespace app
