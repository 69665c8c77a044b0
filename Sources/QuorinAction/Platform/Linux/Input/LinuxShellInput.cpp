/*
 * Wires one X11 session's input together. The constructor builds the backends, fills in a hub and
 * clipboard where the options bring none, and installs the selection library's services over them.
 * The selection monitor and the hotkeys are then hooked to those same backends, so they share one
 * hub, one clipboard and one source of the front window. The monitor has to be made before the
 * hotkeys are set up, because the hotkeys copy the weak monitor pointer as it stands at that
 * moment. Paste probes run on workers and answer through a shared future.
 */
#include "QuorinAction/Platform/Linux/Input/LinuxShellInput.hpp"

#include <future>

#include "Core/Log.hpp"
#include "Gleaner/CopyTriggerGate.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "QuorinAction/UI/Popup/Views/QtScreenSpace.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/X11ShortcutGrabber.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Selection/ClipboardTextReader.hpp"
#include "QuorinAction/Selection/StandingWorkers.hpp"

namespace app {

namespace {

/// The selection library's platform services: the backends' retrieval hooks, the CLIPBOARD for
/// copies that leave the user's clipboard as it was, and window activation for replacements.
void installLibraryServices(const LinuxSelectionServices& services, const std::string& display,
                            const std::shared_ptr<XRecordInputHub>& hub, std::shared_ptr<gleaner::Clipboard> clipboard) {
    auto retrieval = services.retrievalServices();
    retrieval.clipboard = std::move(clipboard);
    // The display name is copied into the hook, since the installed services outlast this call and
    // the parameter is only a reference.
    retrieval.activate = [display](const gleaner::RunningApplication& app) {
        return X11WindowActivator::activate(app, 1.0, display);
    };
    gleaner::RetrievalServices::installPlatformDefault(std::move(retrieval));
    // Holding the hub by shared pointer keeps it alive for as long as the library keeps this
    // source; each call makes a sink of its own.
    gleaner::GleanerMonitor::installPlatformEventSource([hub] { return hub->makeMonitorSink(); });
}

// Started at every release, beside the read: a thread that stays costs nothing at the gesture.
StandingWorkers& pasteProbes() {
    static StandingWorkers workers("Paste probes", "Paste probe");
    return workers;
}

// Returns without waiting for the answer. No future at all means there is no probe to run; a
// future that holds no value means the probe ran and could not tell.
std::optional<SelectionMonitor::PasteProbe> startPasteProbe(const std::shared_ptr<PasteAvailabilityProbe>& probe,
                                                            const gleaner::RunningApplication& app,
                                                            const core::AppPolicyContext& policy) {
    if (!probe) return std::nullopt;
    // A promise cannot be copied, so the task holds it through a shared pointer, which also keeps
    // it alive after this function has returned. The application and the policy are copied into
    // the task for the same reason.
    auto answer = std::make_shared<std::promise<std::optional<bool>>>();
    SelectionMonitor::PasteProbe future = answer->get_future().share();
    // The probe asks the application's menus over AT-SPI, bounded by its own deadline.
    pasteProbes().run([probe, app, policy, answer] { answer->set_value(probe->canPaste(app, policy)); });
    return future;
}

}  // namespace

std::vector<gleaner::ScreenArea> LinuxShellInput::screenAreas() {
    std::vector<gleaner::ScreenArea> areas;
    for (const auto& screen : currentScreenSpace().screens()) areas.push_back({screen.nativeFrame, screen.nativeWorkArea});
    return areas;
}

// `options_` is initialised before `services_`, so the backends are built from the stored options
// and not from the parameter, which has been moved from by then.
LinuxShellInput::LinuxShellInput(Options options)
    : options_(std::move(options)),
      services_(LinuxSelectionServices::create(options_.identities, options_.keyPoster, options_.front)) {
    // Stored back into the options, because the monitor and the hotkeys later take the hub from
    // there.
    if (!options_.hub) options_.hub = std::make_shared<XRecordInputHub>(options_.display);
    clipboard_ = options_.clipboard;
    if (!clipboard_) {
        // Opening reports failure by throwing. The error ends here and `clipboard_` stays null, so
        // a session without a clipboard still gets its monitor and hotkeys.
        try {
            clipboard_ = X11Clipboard::open(options_.display);
        } catch (const std::exception& failure) {
            core::Log::selection().error("No clipboard for copies: {}", core::pub(std::string(failure.what())));
        }
    }
    installLibraryServices(services_, options_.display, options_.hub, clipboard_);
    // Without an inspector `pasteProbe_` stays null and `preparePasteProbe` returns nothing. The
    // hooks hold the inspector and the permission flag by shared pointer instead of `this`, since
    // a probe may still be running on a worker when this object goes.
    if (services_.inspector) {
        pasteProbe_ = std::make_shared<PasteAvailabilityProbe>(
            [inspector = services_.inspector](pid_t pid) { return inspector->applicationElement(pid); },
            [granted = granted_] { return granted->load(); },
            [inspector = services_.inspector](pid_t pid) { return inspector->focusIsEditableText(pid); });
    }
}

// Both event sources are stopped while the hotkey manager still exists. Members then go in reverse
// order of declaration, so the manager is destroyed before the shortcuts it was built on.
LinuxShellInput::~LinuxShellInput() {
    if (hotkeyPointer_) hotkeyPointer_->stop();
    if (shortcuts_) shortcuts_->stop();
}

std::shared_ptr<SelectionMonitor> LinuxShellInput::makeSelectionMonitor() {
    auto monitor = SelectionMonitor::create({.settings = options_.settings,
                                             .clock = core::Clock::system(),
                                             .events = options_.hub->makeMonitorSink(),
                                             .clipboard = std::make_shared<ClipboardTextReader>(clipboard_),
                                             .hitTest = options_.hitTest,
                                             .doubleClickInterval = options_.doubleClickInterval});
    monitor->frontmostAppProvider = [front = services_.front] { return front->frontmost(); };
    if (services_.cursor) monitor->currentCursorProvider = [cursor = services_.cursor] { return cursor->current(); };
    // Each optional hook is assigned only when the options bring one; otherwise the monitor keeps
    // what it was created with.
    if (options_.isSuppressedForApp) monitor->isSuppressedForApp = options_.isSuppressedForApp;
    if (options_.prewarm) monitor->prewarm = options_.prewarm;
    if (options_.awaitPrewarmed) monitor->awaitPrewarmed = options_.awaitPrewarmed;
    monitor->screens = &LinuxShellInput::screenAreas;
    // Without the gate the three overlay and chrome hooks stay as the monitor was created.
    if (const auto gate = services_.copyGate) {
        monitor->isOverlayPresent = [gate](core::Point point, pid_t frontmost) {
            return gate->isForeignOverlayPresent(point, frontmost);
        };
        monitor->prepareOverlayCheck = [gate] { gate->prepare(); };
        monitor->isSystemChromeAt = [gate](core::Point point) {
            // The dock list starts as an empty vector and not as a missing one: the loop below
            // adds through it, and a desktop without panels then reports an empty list.
            gleaner::DesktopLayout layout{LinuxShellInput::screenAreas(), std::vector<core::Rect>()};
            for (const auto& window : gate->systemWindows()) {
                if (window.layer == gleaner::CopyTriggerGate::panelLayer) layout.dockWindows->push_back(window.frame);
            }
            return gleaner::GleanerMonitor::isSystemChromeLocation(point, layout);
        };
    }
    // Hooks run on the main thread, which this object outlives.
    monitor->preparePasteProbe = [this](const gleaner::RunningApplication& app, const core::AppPolicyContext& policy) {
        return preparePasteProbe(app, policy);
    };
    // Kept weakly: the caller owns the monitor, and the hotkeys' pointer fallback must not prolong
    // its life.
    monitor_ = monitor;
    return monitor;
}

std::optional<SelectionMonitor::PasteProbe> LinuxShellInput::preparePasteProbe(const gleaner::RunningApplication& app,
                                                                               const core::AppPolicyContext& policy) {
    // The permission is asked for here, on the calling thread, and stored before the worker
    // starts; the probe reads just the stored flag. A missing permission function counts as
    // refused.
    granted_->store(options_.accessibilityGranted && options_.accessibilityGranted());
    return startPasteProbe(pasteProbe_, app, policy);
}

void LinuxShellInput::setPaletteRowsActive(bool active) {
    if (hotkeys_) hotkeys_->paletteRows().setActive(active);
}

void LinuxShellInput::setupHotkeys(std::weak_ptr<PopupControlling> popup,
                                   std::weak_ptr<core::SelectionMonitoring> monitor) {
    auto grabber = std::make_shared<X11ShortcutGrabber>(options_.display);
    // The popup's key rule must not take our own hotkeys for typing: they go to the hotkeys.
    if (options_.hub) {
        // The hub may outlive the grabber, so the test holds it weakly. Once the grabber is gone
        // the test says no, and keys are treated as ordinary ones.
        options_.hub->setOwnShortcutTest([weak = std::weak_ptr<X11ShortcutGrabber>(grabber)](unsigned code, unsigned state) {
            const auto owner = weak.lock();
            return owner && owner->isGrabbed(code, state);
        });
    }
    shortcuts_ = std::make_unique<GlobalShortcuts>(options_.settings, grabber);
    // A combination another program holds is logged by the shortcuts themselves.
    if (!shortcuts_->start()) {
        // On this path `hotkeys_` stays null, so `setPaletteRowsActive` does nothing, while
        // `shortcuts()` still returns the object whose start failed.
        core::Log::shell().error("Global hotkeys could not start: the X server refused the key grabs");
        return;
    }
    HotkeyManager::Collaborators collaborators{options_.settings, *shortcuts_};
    collaborators.frontmostApp = [front = services_.front] { return front->frontmost(); };
    // The pointer where the user last pressed a button or key, the hotkey's own press included
    // when its recording arrives first; the monitor's last position when the hub cannot record.
    auto pointer = std::make_shared<std::optional<core::Point>>();
    hotkeyPointer_ = options_.hub->makeSink({.buttons = true, .keys = InputHub::Keys::kindAndEscape});
    if (!hotkeyPointer_->start([pointer](const gleaner::GestureEvent& event) { *pointer = event.position; })) {
        core::Log::shell().error("Hotkeys: no pointer position from the input hub: {}", core::pub(options_.hub->error()));
    }
    // Falls back in three steps: the last recorded event, then the monitor's position, then a
    // default point when the monitor is gone too.
    collaborators.mouseLocation = [pointer, weak = monitor_] {
        if (*pointer) return **pointer;
        const auto selection = weak.lock();
        return selection ? selection->currentMouseLocation() : core::Point{};
    };
    collaborators.reader = SelectionMonitor::libraryReader();
    collaborators.actions = options_.actions;
    collaborators.clipboardText = std::make_shared<ClipboardTextReader>(clipboard_);
    hotkeys_ = std::make_unique<HotkeyManager>(std::move(collaborators));
    hotkeys_->setup(std::move(popup), std::move(monitor));
    const std::string name = "togglePopup";
    // Asked after the setup above has registered the hotkeys. The active status is also what
    // allows the shortcut to be dereferenced for the log.
    if (shortcuts_->status(name) == GlobalShortcuts::Status::active) {
        core::Log::shell().info("Hotkey {} is {}", core::pub(name), core::pub(shortcuts_->shortcut(name)->text()));
    }
}

}  // namespace app
