#include "QuorinAction/Shell/Qt/DeferredInput.hpp"

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"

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

DesktopServices* DeferredInput::get() {
    if (!tried_) {
        tried_ = true;
        try {
            input_ = DesktopServices::load();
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
    return std::make_shared<UnavailableTrust>(reason_);
}

}  // namespace app
