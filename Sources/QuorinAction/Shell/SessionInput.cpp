#include "QuorinAction/Shell/SessionInput.hpp"

#include <future>

#include "Core/Log.hpp"
#include "Core/System/StandingWorkers.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "QuorinAction/Selection/ClipboardTextReader.hpp"

namespace app {

namespace {

// Started at every release, beside the read: a thread that stays costs nothing at the gesture.
core::StandingWorkers& pasteProbes() {
    static core::StandingWorkers workers("Paste probes", "Paste probe");
    return workers;
}

}  // namespace

SessionInput::~SessionInput() {
    if (hotkeyPointer_) hotkeyPointer_->stop();
    if (shortcuts_) shortcuts_->stop();
}

std::shared_ptr<SelectionMonitor> SessionInput::makeSelectionMonitor(DesktopServices& desktop, Options options) {
    auto backends = desktop.selectionBackends([granted = granted_] { return granted->load(); });
    accessibilityGranted_ = std::move(options.accessibilityGranted);
    pasteProbe_ = backends.pasteProbe;
    clipboard_ = backends.clipboard;
    // The selection library's platform services: the backends' retrieval hooks, and the feed
    // its own monitors get.
    gleaner::RetrievalServices::installPlatformDefault(backends.retrieval);
    gleaner::GleanerMonitor::installPlatformEventSource(backends.makeEvents);

    // The monitor's own defaults stand where neither the backends nor the shell have an answer.
    SelectionMonitor::Hooks hooks;
    hooks.frontmostAppProvider = [front = &desktop.frontmost()] { return front->frontmost(); };
    if (backends.cursor) hooks.currentCursorProvider = backends.cursor;
    if (options.isSuppressedForApp) hooks.isSuppressedForApp = std::move(options.isSuppressedForApp);
    hooks.prewarm = std::move(options.prewarm);
    hooks.awaitPrewarmed = std::move(options.awaitPrewarmed);
    if (options.screens) hooks.screens = options.screens;
    if (backends.isOverlayPresent) {
        hooks.isOverlayPresent = backends.isOverlayPresent;
        hooks.prepareOverlayCheck = backends.prepareOverlayCheck;
    }
    if (backends.panelFrames) {
        hooks.isSystemChromeAt = [panels = backends.panelFrames, screens = hooks.screens](core::Point point) {
            return gleaner::GleanerMonitor::isSystemChromeLocation(point, gleaner::DesktopLayout{screens(), panels()});
        };
    }
    // Hooks run on the main thread, which this object outlives.
    hooks.preparePasteProbe = [this](const gleaner::RunningApplication& app, const core::AppPolicyContext& policy) {
        return preparePasteProbe(app, policy);
    };
    auto monitor = SelectionMonitor::create({.settings = settings_,
                                             .clock = core::Clock::system(),
                                             .events = backends.makeEvents(),
                                             .clipboard = std::make_shared<ClipboardTextReader>(clipboard_),
                                             .hitTest = backends.hitTest,
                                             .doubleClickInterval = options.doubleClickInterval,
                                             .hooks = std::move(hooks)});
    monitor_ = monitor;
    return monitor;
}

std::optional<SelectionMonitor::PasteProbe> SessionInput::preparePasteProbe(const gleaner::RunningApplication& app,
                                                                            const core::AppPolicyContext& policy) {
    granted_->store(accessibilityGranted_ && accessibilityGranted_());
    if (!pasteProbe_) return std::nullopt;
    auto answer = std::make_shared<std::promise<std::optional<bool>>>();
    SelectionMonitor::PasteProbe future = answer->get_future().share();
    // The probe asks the application's menus over AT-SPI, bounded by its own deadline.
    pasteProbes().run([probe = pasteProbe_, app, policy, answer] { answer->set_value(probe->canPaste(app, policy)); });
    return future;
}

void SessionInput::setPaletteRowsActive(bool active) {
    if (hotkeys_) hotkeys_->paletteRows().setActive(active);
}

void SessionInput::setupHotkeys(DesktopServices& desktop, const core::Published<core::ActionList>* actions,
                                std::weak_ptr<PopupControlling> popup, std::weak_ptr<core::SelectionMonitoring> monitor) {
    shortcuts_ = std::make_unique<GlobalShortcuts>(settings_, desktop.shortcutGrabber());
    // A combination another program holds is logged by the shortcuts themselves.
    if (!shortcuts_->start()) {
        core::Log::shell().error("Global hotkeys could not start: the X server refused the key grabs");
        return;
    }
    HotkeyManager::Collaborators collaborators{settings_, *shortcuts_};
    collaborators.frontmostApp = [front = &desktop.frontmost()] { return front->frontmost(); };
    // The pointer where the user last pressed a button or key, the hotkey's own press included
    // when its recording arrives first; the monitor's last position when the hub cannot record.
    auto pointer = std::make_shared<std::optional<core::Point>>();
    hotkeyPointer_ = desktop.inputHub().makeSink({.buttons = true, .keys = InputHub::Keys::kindAndEscape});
    if (!hotkeyPointer_->start([pointer](const gleaner::GestureEvent& event) { *pointer = event.position; })) {
        core::Log::shell().error("Hotkeys: no pointer position from the input hub: {}", core::pub(desktop.inputHub().error()));
    }
    collaborators.mouseLocation = [pointer, weak = monitor_] {
        if (*pointer) return **pointer;
        const auto selection = weak.lock();
        return selection ? selection->currentMouseLocation() : core::Point{};
    };
    collaborators.reader = SelectionMonitor::libraryReader();
    collaborators.actions = actions;
    collaborators.clipboardText = std::make_shared<ClipboardTextReader>(clipboard_);
    hotkeys_ = std::make_unique<HotkeyManager>(std::move(collaborators));
    hotkeys_->setup(std::move(popup), std::move(monitor));
    const std::string name = "togglePopup";
    if (shortcuts_->status(name) == GlobalShortcuts::Status::active) {
        core::Log::shell().info("Hotkey {} is {}", core::pub(name), core::pub(shortcuts_->shortcut(name)->text()));
    }
}

}  // namespace app
