/*
 * Presents a callable given at construction as the popup's paste probe, handing each application
 * and policy straight to it.
 */
#pragma once

#include <functional>
#include <optional>

#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"

namespace app {

/// The popup's paste probe over the session's.
class DesktopPasteProbe final : public PopupPasteProbe {
public:
    using Prepare = std::function<std::optional<PopupControlling::PasteProbe>(const gleaner::RunningApplication&,
                                                                              const core::AppPolicyContext&)>;

    // The callable must not be empty: prepare() calls it without a test, and an empty
    // std::function throws. PopupAssembly makes this object only when it has one.
    explicit DesktopPasteProbe(Prepare prepare) : prepare_(std::move(prepare)) {}

    std::optional<PopupControlling::PasteProbe> prepare(const gleaner::RunningApplication& application,
                                                        const core::AppPolicyContext& policy) override {
        return prepare_(application, policy);
    }

private:
    Prepare prepare_;
};

}  // namespace app
