/*
 * Opens the input library the first time a service is asked for and remembers the outcome.
 * frontmost() and accessibilityTrust() both go through get(), and turn a failed load into an empty
 * answer or a denied permission that carries the load error.
 */
#include "QuorinAction/Shell/Qt/DeferredInput.hpp"

#include <filesystem>

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/Platform/PrivateModules.hpp"
#include "QuorinAction/Platform/Linux/Input/InputLibrary.hpp"

namespace app {

namespace {

/// The accessibility answer when the input library is missing.
class UnavailableTrust final : public AccessibilityTrust {
public:
    explicit UnavailableTrust(std::string reason) : reason_(std::move(reason)) {}
    AccessibilityStatus query() override { return {false, reason_}; }
    std::string request() override { return reason_; }

private:
    std::string reason_;
};

}  // namespace

std::unique_ptr<DesktopServices> DeferredInput::load() {
    constexpr const char* domain = "Velloq.Input";
    constexpr const char* prefix = "The input library could not be loaded: ";
    const auto make = openPrivateModule<decltype(&velloq_make_desktop_services)>(
        reinterpret_cast<void*>(&DeferredInput::load), "libvelloq-input.so", "libvelloq-tray-input.so",
        "velloq_make_desktop_services", domain, prefix);
    return std::unique_ptr<DesktopServices>(make());
}

DesktopServices* DeferredInput::get() {
    if (!tried_) {
        // Set before the attempt, so a failed load is not repeated: later calls return null at
        // once and reason_ keeps the first error.
        tried_ = true;
        try {
            input_ = load();
        } catch (const core::Error& error) {
            reason_ = error.description();
            core::Log::shell().error("{}", core::pub(reason_));
        }
    }
    return input_.get();
}

std::optional<core::RunningApplication> DeferredInput::frontmost() {
    auto* input = get();
    return input ? input->frontmost().frontmost() : std::nullopt;
}

std::shared_ptr<AccessibilityTrust> DeferredInput::accessibilityTrust() {
    if (auto* input = get()) return input->accessibilityTrust();
    // Built after get() has run, so reason_ is filled in. Callers receive a usable object either
    // way and need no null check for a failed load.
    return std::make_shared<UnavailableTrust>(reason_);
}

}  // namespace app
