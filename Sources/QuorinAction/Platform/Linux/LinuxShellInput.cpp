/*
 * Connects the Linux desktop services to the selection monitor, the global hotkeys and the
 * front-application query. The constructor settles on one input hub and installs the selection
 * library's services; the monitor, the library's event source and the hotkeys' pointer tracking
 * all take their sinks from that hub. makeSelectionMonitor fills the monitor's hooks from
 * whichever services exist, and it has to run before setupHotkeys for the hotkeys to fall back on
 * the monitor's pointer position. Paste probes run on workers and answer through a shared future.
 * IdentityFrontmostApplication stands apart and opens its own X connection.
 */
#include "QuorinAction/Platform/Linux/LinuxShellInput.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <unistd.h>

#include <future>

#include "Core/Log.hpp"
#include "Core/System/Workers.hpp"
#include "Gleaner/CopyTriggerGate.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "QuorinAction/Platform/Linux/QtClipboardTextReader.hpp"
#include "QuorinAction/Platform/Linux/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/X11ShortcutGrabber.hpp"
#include "QuorinAction/Platform/Linux/X11WindowActivator.hpp"

namespace app {

namespace {

// Multiplies by the device pixel ratio: a 1280x720 rectangle at the origin with ratio 1.5 becomes
// 1920x1080.
core::Rect nativeRect(const QRect& rect, double scale) {
    return {{rect.x() * scale, rect.y() * scale}, {rect.width() * scale, rect.height() * scale}};
}

/// Every screen with its work area (the panels' reserved strips left out), in X coordinates.
std::vector<gleaner::ScreenArea> screenAreas() {
    std::vector<gleaner::ScreenArea> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Each screen has its own ratio, so mixed-density setups cannot share one factor.
        const double scale = screen->devicePixelRatio();
        areas.push_back({nativeRect(screen->geometry(), scale), nativeRect(screen->availableGeometry(), scale)});
    }
    return areas;
}

/// The selection library's platform services: the backends' retrieval hooks, the CLIPBOARD for
/// copies that leave the user's clipboard as it was, and window activation for replacements.
void installLibraryServices(const LinuxSelectionServices& services, const std::string& display,
                            const std::shared_ptr<XRecordInputHub>& hub, std::shared_ptr<X11Clipboard> clipboard) {
    auto retrieval = services.retrievalServices();
    // A clipboard handed in by the caller wins. If opening one fails, the pointer stays null and
    // the other services are installed all the same.
    if (!clipboard) {
        try {
            clipboard = X11Clipboard::open(display);
        } catch (const std::exception& failure) {
            core::Log::selection().error("No clipboard for copies: {}", core::pub(std::string(failure.what())));
        }
    }
    retrieval.clipboard = std::move(clipboard);
    // The display name is captured by value because the hook stays installed after this function
    // returns.
    retrieval.activate = [display](const gleaner::RunningApplication& app) {
        return X11WindowActivator::activate(app.processIdentifier, 1.0, display);
    };
    gleaner::RetrievalServices::installPlatformDefault(std::move(retrieval));
    // The source holds a share of the hub, which keeps the hub alive for as long as the source is
    // installed.
    gleaner::GleanerMonitor::installPlatformEventSource([hub] { return hub->makeMonitorSink(); });
}

// Created by the first probe and shared by all later ones.
core::Workers& pasteProbes() {
    static core::Workers workers("Paste probes");
    return workers;
}

// Returns at once with a future that the worker fulfils, so the caller is not held up by the
// application's answer. Without a probe there is no future at all, which differs from a future
// holding an empty answer.
std::optional<SelectionMonitor::PasteProbe> startPasteProbe(const std::shared_ptr<PasteAvailabilityProbe>& probe,
                                                            const gleaner::RunningApplication& app,
                                                            const core::AppPolicyContext& policy) {
    if (!probe) return std::nullopt;
    // The promise is shared with the task because this function returns before the answer is set.
    auto answer = std::make_shared<std::promise<std::optional<bool>>>();
    SelectionMonitor::PasteProbe future = answer->get_future().share();
    // The probe asks the application's menus over AT-SPI, bounded by its own deadline.
    pasteProbes().start("Paste probe", [probe, app, policy, answer] { answer->set_value(probe->canPaste(app, policy)); });
    return future;
}

}  // namespace

LinuxShellInput::LinuxShellInput(Options options)
    : options_(std::move(options)), services_(LinuxSelectionServices::create(options_.identities, options_.keyPoster)) {
    // The hub must exist before the next call, whose event source captures it.
    if (!options_.hub) options_.hub = std::make_shared<XRecordInputHub>(options_.display);
    installLibraryServices(services_, options_.display, options_.hub, options_.clipboard);
    if (services_.inspector) {
        pasteProbe_ = std::make_shared<PasteAvailabilityProbe>(
            [inspector = services_.inspector](pid_t pid) { return inspector->applicationElement(pid); },
            [granted = granted_] { return granted->load(); });
    }
}

// Both are null if setupHotkeys never ran. They are stopped explicitly, while the other members
// still exist.
LinuxShellInput::~LinuxShellInput() {
    if (hotkeyPointer_) hotkeyPointer_->stop();
    if (shortcuts_) shortcuts_->stop();
}

std::shared_ptr<SelectionMonitor> LinuxShellInput::makeSelectionMonitor() {
    auto monitor = SelectionMonitor::create({.settings = options_.settings,
                                             .clock = core::Clock::system(),
                                             .events = options_.hub->makeMonitorSink(),
                                             .clipboard = std::make_shared<QtClipboardTextReader>(),
                                             .hitTest = options_.hitTest,
                                             .doubleClickInterval = options_.doubleClickInterval});
    // Without both services the hook is left as the monitor created it.
    if (services_.x11 && services_.identities) {
        monitor->frontmostAppProvider = [x11 = services_.x11, identities = services_.identities] {
            return identities->frontmostApplication(*x11);
        };
    }
    if (services_.cursor) monitor->currentCursorProvider = [cursor = services_.cursor] { return cursor->current(); };
    if (options_.isSuppressedForApp) monitor->isSuppressedForApp = options_.isSuppressedForApp;
    // The function itself is assigned, not its result, so screens are read afresh at each call and
    // follow layout changes.
    monitor->screens = screenAreas;
    if (const auto gate = services_.copyGate) {
        monitor->isOverlayPresent = [gate](core::Point point) { return gate->isForeignOverlayPresent(point); };
        monitor->isSystemChromeAt = [gate](core::Point point) {
            // The dock list starts empty rather than unset, because the loop below pushes through
            // it.
            gleaner::DesktopLayout layout{screenAreas(), std::vector<core::Rect>()};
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
    // Held weakly: the caller owns the monitor, and the hotkeys' pointer fallback finds it here.
    monitor_ = monitor;
    return monitor;
}

std::optional<SelectionMonitor::PasteProbe> LinuxShellInput::preparePasteProbe(const gleaner::RunningApplication& app,
                                                                               const core::AppPolicyContext& policy) {
    // Stored before the worker starts, so the probe sees the current grant. A missing callback
    // counts as not granted.
    granted_->store(options_.accessibilityGranted && options_.accessibilityGranted());
    return startPasteProbe(pasteProbe_, app, policy);
}

void LinuxShellInput::setupHotkeys(std::weak_ptr<PopupControlling> popup,
                                   std::weak_ptr<core::SelectionMonitoring> monitor) {
    shortcuts_ = std::make_unique<GlobalShortcuts>(options_.settings,
                                                   std::make_shared<X11ShortcutGrabber>(options_.display));
    // A combination another program holds is logged by the shortcuts themselves.
    if (!shortcuts_->start()) {
        core::Log::shell().error("Global hotkeys could not start: the X server refused the key grabs");
        // Leaves hotkeys_ and hotkeyPointer_ unset; the destructor copes with that.
        return;
    }
    HotkeyManager::Collaborators collaborators{options_.settings, *shortcuts_};
    if (services_.x11 && services_.identities) {
        collaborators.frontmostApp = [x11 = services_.x11, identities = services_.identities] {
            return identities->frontmostApplication(*x11);
        };
    }
    // The pointer where the user last pressed a button or key, the hotkey's own press included
    // when its recording arrives first; the monitor's last position when the hub cannot record.
    auto pointer = std::make_shared<std::optional<core::Point>>();
    hotkeyPointer_ = options_.hub->makeSink({.buttons = true, .keys = InputHub::Keys::kindAndEscape});
    // A failure here is only logged, since mouseLocation has a fallback.
    if (!hotkeyPointer_->start([pointer](const gleaner::GestureEvent& event) { *pointer = event.position; })) {
        core::Log::shell().error("Hotkeys: no pointer position from the input hub: {}", core::pub(options_.hub->error()));
    }
    // Tries the recorded point, then the living monitor's position, then the default point if the
    // monitor is gone or was never made.
    collaborators.mouseLocation = [pointer, weak = monitor_] {
        if (*pointer) return **pointer;
        const auto selection = weak.lock();
        return selection ? selection->currentMouseLocation() : core::Point{};
    };
    collaborators.reader = SelectionMonitor::libraryReader();
    collaborators.actions = options_.actions;
    hotkeys_ = std::make_unique<HotkeyManager>(std::move(collaborators));
    hotkeys_->setup(std::move(popup), std::move(monitor));
    const std::string name = "togglePopup";
    // The shortcut is dereferenced only once its status is known to be active.
    if (shortcuts_->status(name) == GlobalShortcuts::Status::active) {
        core::Log::shell().info("Hotkey {} is {}", core::pub(name), core::pub(shortcuts_->shortcut(name)->text()));
    }
}

// Nullopt means the front application could not be determined, while an empty RunningApplication
// means one of this process's own windows is active.
std::optional<RunningApplication> IdentityFrontmostApplication::frontmost() {
    // The outer optional records that opening was tried. A null connection is kept too, so later
    // calls return nullopt without trying again.
    if (!connection_) connection_ = std::shared_ptr<X11Connection>(X11Connection::open());
    const auto& connection = *connection_;
    if (!connection || !identities_) return std::nullopt;
    X11Windows::WindowId window = 0;
    RunningApplication application;
    {
        // Covers the raw display calls and ends with this block, before applicationOf is given the
        // connection.
        const auto lock = connection->lock();
        Display* display = connection->display();
        const auto active = X11Windows::activeWindow(display);
        if (!active) return std::nullopt;
        window = *active;
        if (X11Windows::cardinalProperty(display, window, "_NET_WM_PID") == static_cast<std::uint32_t>(::getpid())) {
            return RunningApplication{};
        }
        // Docks, panels and desktops are not applications the user works in.
        if (const auto types = X11Windows::atomListProperty(display, window, "_NET_WM_WINDOW_TYPE"); !types.empty()) {
            // Only the first listed type decides: a list starting with _NET_WM_WINDOW_TYPE_DOCK
            // gives false. A window without the property keeps the default.
            application.isRegular =
                types.front() == "_NET_WM_WINDOW_TYPE_NORMAL" || types.front() == "_NET_WM_WINDOW_TYPE_DIALOG";
        }
    }
    const auto resolved = identities_->applicationOf(*connection, window);
    // An application without an identifier is reported as unknown, even if its name was found.
    if (!resolved || !resolved->bundleIdentifier) return std::nullopt;
    application.bundleIdentifier = *resolved->bundleIdentifier;
    application.localizedName = resolved->localizedName;
    return application;
}

}  // namespace app
