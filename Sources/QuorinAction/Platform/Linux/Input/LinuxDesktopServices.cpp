// The input library's side of `DesktopServices`: the X11 and AT-SPI backends the shell starts.
#include <memory>

#include "Core/Log.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiEditableTextHitTester.hpp"
#include "Gleaner/CopyTriggerGate.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "QuorinAction/Platform/Linux/Input/InputLibrary.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxAccessibilityTrust.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"
#include "QuorinAction/Platform/Linux/Input/PasteAvailabilityProbe.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11RunningApplications.hpp"
#include "QuorinAction/Platform/Linux/Input/X11ShortcutGrabber.hpp"
#include "QuorinAction/Platform/Linux/Input/X11FrontWindowSource.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WorkspaceWatcher.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"

namespace app {

namespace {

// The window identities, the front window source and the input hub exist from construction on; the
// clipboard, key poster, workspace watcher, window layer and selection backends are made at the
// first request and then kept. No lock guards these first requests, so they must not run at the
// same time on different threads. References handed out stay valid only as long as this object.
class LinuxDesktopServices final : public DesktopServices {
public:
    std::shared_ptr<AccessibilityTrust> accessibilityTrust() override {
        // A new object per call, each with its own record of the missing X extensions.
        return std::make_shared<LinuxAccessibilityTrust>();
    }

    FrontmostApplicationSource& frontmost() override { return *frontmost_; }

    // Uses the same resolver as the front window source and the selection backends, so all of them
    // work from one set of identities.
    std::vector<core::RunningApplication> runningApplications() override { return x11RunningApplications(*identities_); }

    std::shared_ptr<gleaner::Clipboard> clipboard() override { return x11Clipboard(); }

    std::shared_ptr<gleaner::KeyboardEventPoster> keyPoster() override { return xtestKeyPoster(); }

    bool activate(const gleaner::RunningApplication& application) override {
        // The window the user worked in while the window manager lists it, else the process's newest.
        return X11WindowActivator::activate(application);
    }

    InputHub& inputHub() override { return *hub_; }

    WorkspaceWatcher& workspace() override {
        if (!workspace_) workspace_ = std::make_unique<X11WorkspaceWatcher>();
        return *workspace_;
    }

    WindowLayer& windowLayer() override {
        if (!windowLayer_) windowLayer_ = std::make_unique<X11WindowLayer>();
        return *windowLayer_;
    }

    SelectionBackends selectionBackends(std::function<bool()> accessibilityGranted) override {
        // Only the first call's accessibilityGranted is used; later calls get a copy of the kept
        // backends and their argument is ignored.
        if (!selection_) selection_ = makeSelectionBackends(std::move(accessibilityGranted));
        return *selection_;
    }

    std::shared_ptr<ShortcutGrabbing> shortcutGrabber() override {
        auto grabber = std::make_shared<X11ShortcutGrabber>();
        // The popup's key rule must not take our own hotkeys for typing: they go to the hotkeys.
        hub_->setOwnShortcutTest([weak = std::weak_ptr<X11ShortcutGrabber>(grabber)](unsigned code, unsigned state) {
            // The hub holds the grabber weakly, so this test does not keep it alive; once the
            // grabber is gone, no key counts as an own shortcut.
            const auto owner = weak.lock();
            return owner && owner->isGrabbed(code, state);
        });
        return grabber;
    }

private:
    // Fills the backends from the selection services. The local services object ends with this
    // call, so each function captures a shared pointer to the part it uses and thereby keeps it
    // alive. Parts that could not be created leave their functions empty, which callers have to
    // check for.
    SelectionBackends makeSelectionBackends(std::function<bool()> accessibilityGranted) {
        // The key poster and the front window source are passed in so that the selection code
        // shares them with the rest of this class.
        const auto services = LinuxSelectionServices::create(identities_, xtestKeyPoster(), frontmost_);
        SelectionBackends backends{
            .makeEvents = [hub = hub_] { return hub->makeMonitorSink(); },
            .clipboard = x11Clipboard(),
            .hitTest = std::make_shared<AtspiEditableTextHitTester>(),
            .retrieval = services.retrievalServices(),
        };
        // retrievalServices() sets neither the clipboard nor the activation, so both are added
        // here; retrieval gets the same clipboard object as the backends.
        backends.retrieval.clipboard = backends.clipboard;
        backends.retrieval.activate = [](const gleaner::RunningApplication& app) {
            return X11WindowActivator::activate(app, 1.0);
        };
        if (services.inspector) {
            // The probe gets two lookups by process: its accessible application, and whether its
            // focus is an editable text. Both hold the inspector.
            backends.pasteProbe = std::make_shared<PasteAvailabilityProbe>(
                [inspector = services.inspector](pid_t pid) { return inspector->applicationElement(pid); },
                std::move(accessibilityGranted),
                [inspector = services.inspector](pid_t pid) { return inspector->focusIsEditableText(pid); });
        }
        if (services.cursor) backends.cursor = [cursor = services.cursor] { return cursor->current(); };
        // One gate serves all three functions below, so what prepare() does applies to the gate
        // that the overlay check then asks.
        if (const auto gate = services.copyGate) {
            backends.isOverlayPresent = [gate](core::Point point, pid_t frontmost) {
                return gate->isForeignOverlayPresent(point, frontmost);
            };
            backends.prepareOverlayCheck = [gate] { gate->prepare(); };
            backends.panelFrames = [gate] {
                std::vector<core::Rect> frames;
                for (const auto& window : gate->systemWindows()) {
                    // Windows of other layers are left out; with no panel in the list the result
                    // is an empty vector, not a failure.
                    if (window.layer == gleaner::CopyTriggerGate::panelLayer) frames.push_back(window.frame);
                }
                return frames;
            };
        }
        return backends;
    }

    std::shared_ptr<X11Clipboard> x11Clipboard() {
        if (!clipboardTried_) {
            // Set before the attempt, so a failed open is logged once and not repeated; from then
            // on callers get null.
            clipboardTried_ = true;
            try {
                clipboard_ = X11Clipboard::open();
            } catch (const std::exception& failure) {
                core::Log::selection().error("No clipboard: {}", core::pub(std::string(failure.what())));
            }
        }
        return clipboard_;
    }

    std::shared_ptr<XTestKeyPoster> xtestKeyPoster() {
        if (!keyPosterTried_) {
            keyPosterTried_ = true;
            // The flag remembers a null result too, which a test of the pointer alone could not
            // tell from "not tried yet".
            keyPoster_ = XTestKeyPoster::create();
        }
        return keyPoster_;
    }

    // Window identities are shared by the tray's front application and the selection backends.
    std::shared_ptr<WindowIdentityResolver> identities_ = std::make_shared<WindowIdentityResolver>();
    // Must stay declared after identities_: members are initialised in declaration order, and this
    // one takes the resolver in its initialiser.
    std::shared_ptr<X11FrontWindowSource> frontmost_ = std::make_shared<X11FrontWindowSource>(identities_);
    // The one recording of global input: the monitors, the hotkeys and the popup are its sinks.
    std::shared_ptr<XRecordInputHub> hub_ = std::make_shared<XRecordInputHub>();
    bool clipboardTried_ = false;
    std::shared_ptr<X11Clipboard> clipboard_;
    bool keyPosterTried_ = false;
    std::shared_ptr<XTestKeyPoster> keyPoster_;
    std::unique_ptr<X11WorkspaceWatcher> workspace_;
    std::unique_ptr<X11WindowLayer> windowLayer_;
    // Filled once by selectionBackends(); its functions share ownership of the hub, clipboard and
    // inspector they use.
    std::optional<SelectionBackends> selection_;
};

}  // namespace

}  // namespace app

// Plain new without a smart pointer: the object crosses a C entry point, and the caller has to
// delete it.
app::DesktopServices* velloq_make_desktop_services() { return new app::LinuxDesktopServices(); }
