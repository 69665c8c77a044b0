// The input library's side of `DesktopServices`: the X11 and AT-SPI backends the shell starts.
#include <memory>

#include "Core/Log.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiEditableTextHitTester.hpp"
#include "QuorinAction/Platform/Linux/Qt/DesktopServices.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxAccessibilityTrust.hpp"
#include "QuorinAction/Platform/Linux/Input/LinuxShellInput.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11FrontWindowSource.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WorkspaceWatcher.hpp"
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"

namespace app {

namespace {

class LinuxDesktopServices final : public DesktopServices {
public:
    std::shared_ptr<AccessibilityTrust> accessibilityTrust() override {
        return std::make_shared<LinuxAccessibilityTrust>();
    }

    FrontmostApplicationSource& frontmost() override { return *frontmost_; }

    std::shared_ptr<gleaner::Clipboard> clipboard() override { return x11Clipboard(); }

    std::shared_ptr<gleaner::KeyboardEventPoster> keyPoster() override { return xtestKeyPoster(); }

    bool activate(const gleaner::RunningApplication& application) override {
        // The window the user worked in while the window manager lists it, else the process's newest.
        return X11WindowActivator::activate(application);
    }

    std::optional<SelectionMonitor::PasteProbe> preparePasteProbe(const gleaner::RunningApplication& application,
                                                                  const core::AppPolicyContext& policy) override {
        return input_ ? input_->preparePasteProbe(application, policy) : std::nullopt;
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

    std::shared_ptr<core::SelectionMonitoring> makeSelectionMonitor(Options options) override {
        input_ = std::make_unique<LinuxShellInput>(LinuxShellInput::Options{
            .settings = options.settings,
            .hitTest = std::make_shared<AtspiEditableTextHitTester>(),
            .doubleClickInterval = options.doubleClickInterval,
            .accessibilityGranted = std::move(options.accessibilityGranted),
            .isSuppressedForApp = std::move(options.isSuppressedForApp),
            .actions = options.actions,
            .prewarm = std::move(options.prewarm),
            .awaitPrewarmed = std::move(options.awaitPrewarmed),
            .identities = identities_,
            .front = frontmost_,
            .display = {},
            .hub = hub_,
            .clipboard = x11Clipboard(),
            .keyPoster = xtestKeyPoster(),
        });
        return input_->makeSelectionMonitor();
    }

    void setupHotkeys(std::weak_ptr<PopupControlling> popup, std::weak_ptr<core::SelectionMonitoring> monitor) override {
        if (input_) input_->setupHotkeys(std::move(popup), std::move(monitor));
    }

    void setPaletteRowsActive(bool active) override {
        if (input_) input_->setPaletteRowsActive(active);
    }
    GlobalShortcuts* shortcuts() override { return input_ ? input_->shortcuts() : nullptr; }

private:
    std::shared_ptr<X11Clipboard> x11Clipboard() {
        if (!clipboardTried_) {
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
            keyPoster_ = XTestKeyPoster::create();
        }
        return keyPoster_;
    }

    // Window identities are shared by the tray's front application and the selection backends.
    std::shared_ptr<WindowIdentityResolver> identities_ = std::make_shared<WindowIdentityResolver>();
    std::shared_ptr<X11FrontWindowSource> frontmost_ = std::make_shared<X11FrontWindowSource>(identities_);
    // The one recording of global input: the monitors, the hotkeys and the popup are its sinks.
    std::shared_ptr<XRecordInputHub> hub_ = std::make_shared<XRecordInputHub>();
    bool clipboardTried_ = false;
    std::shared_ptr<X11Clipboard> clipboard_;
    bool keyPosterTried_ = false;
    std::shared_ptr<XTestKeyPoster> keyPoster_;
    std::unique_ptr<X11WorkspaceWatcher> workspace_;
    std::unique_ptr<X11WindowLayer> windowLayer_;
    std::unique_ptr<LinuxShellInput> input_;
};

}  // namespace

}  // namespace app

app::DesktopServices* velloq_make_desktop_services() { return new app::LinuxDesktopServices(); }
