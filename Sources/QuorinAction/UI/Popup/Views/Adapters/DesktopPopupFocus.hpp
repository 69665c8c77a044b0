#pragma once

#include <functional>
#include <optional>

#include "QuorinAction/Platform/FrontmostApplicationSource.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"

namespace app {

/// The popup's view of the desktop's focus: the front application (never this one), whether
/// this application is active, and activation. Without a front-application source (no input
/// library) there is none to remember or reactivate.
class DesktopPopupFocus final : public PopupFocus {
public:
    using Activate = std::function<bool(const core::RunningApplication&)>;

    DesktopPopupFocus(FrontmostApplicationSource* front, Activate activate)
        : front_(front), activate_(std::move(activate)) {}

    std::optional<core::RunningApplication> frontmost() override;
    bool isOwnApplicationActive() const override;
    void reactivate(const core::RunningApplication& application) override;

private:
    FrontmostApplicationSource* front_;
    Activate activate_;
};

}  // namespace app
