// The input library's side of `DesktopInput`: the X11 and AT-SPI backends the shell starts.
#include <memory>

#include "QuorinAction/Platform/Linux/AtspiEditableTextHitTester.hpp"
#include "QuorinAction/Platform/Linux/DesktopInput.hpp"
#include "QuorinAction/Platform/Linux/LinuxAccessibilityTrust.hpp"
#include "QuorinAction/Platform/Linux/LinuxShellInput.hpp"
#include "QuorinAction/Platform/Linux/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/X11FrontWindowSource.hpp"

namespace app {

namespace {

// Builds the selection monitor and the hotkeys on one `LinuxShellInput`, and hands it the same
// window objects that `frontmost` serves. `makeSelectionMonitor` has to come first, since it
// creates that input.
class LinuxDesktopInput final : public DesktopInput {
public:
    std::shared_ptr<AccessibilityTrust> accessibilityTrust() override {
        return std::make_shared<LinuxAccessibilityTrust>();
    }

    FrontmostApplicationSource& frontmost() override { return *frontmost_; }

    std::shared_ptr<core::SelectionMonitoring> makeSelectionMonitor(Options options) override {
        // A second call replaces the earlier input, so later hotkey setup goes to the newest one.
        // The two callbacks are moved out of `options`, which is our own copy.
        input_ = std::make_unique<LinuxShellInput>(LinuxShellInput::Options{
            options.settings,
            std::make_shared<AtspiEditableTextHitTester>(),
            options.doubleClickInterval,
            std::move(options.accessibilityGranted),
            std::move(options.isSuppressedForApp),
            options.actions,
            identities_,
            frontmost_,
            {},
        });
        return input_->makeSelectionMonitor();
    }

    void setupHotkeys(std::weak_ptr<PopupControlling> popup, std::weak_ptr<core::SelectionMonitoring> monitor) override {
        // Does nothing until a selection monitor has been made.
        if (input_) input_->setupHotkeys(std::move(popup), std::move(monitor));
    }

private:
    // One front window for the tray, the selection monitor and the hotkeys.
    std::shared_ptr<WindowIdentityResolver> identities_ = std::make_shared<WindowIdentityResolver>();
    // Initialized from `identities_`, which must therefore stay declared above it.
    std::shared_ptr<X11FrontWindowSource> frontmost_ = std::make_shared<X11FrontWindowSource>(identities_);
    std::unique_ptr<LinuxShellInput> input_;
};

}  // namespace

}  // namespace app

// Nothing here keeps the pointer: the object belongs to the caller.
app::DesktopInput* velloq_make_desktop_input() { return new app::LinuxDesktopInput(); }
