#pragma once

#include <functional>
#include <memory>

#include "Gleaner/PasteAvailabilityProbe.hpp"
#include "QuorinAction/Platform/PasteAvailabilityProbing.hpp"

namespace app {

/// The application's paste probe: the selection library's probe with the application's
/// configuration (a 0.4 s deadline), the application's rule for the process and the
/// accessibility permission.
class PasteAvailabilityProbe : public PasteAvailabilityProbing {
public:
    PasteAvailabilityProbe(gleaner::PasteAvailabilityProbe::ApplicationElement applicationElement,
                           std::function<bool()> accessibilityGranted);

    /// The configuration the application probes with.
    static gleaner::SelectionConfiguration configuration();

    std::optional<bool> canPaste(const std::optional<gleaner::RunningApplication>& app,
                                 const core::AppPolicyContext& policy) override;
    std::optional<bool> probePaste(pid_t pid) const { return inner_.probePaste(pid); }
    static bool isPaste(const std::optional<std::string>& title, const std::optional<std::string>& cmdChar,
                        std::optional<std::uint64_t> cmdCharModifiers) {
        return gleaner::PasteAvailabilityProbe::isPaste(title, cmdChar, cmdCharModifiers);
    }

private:
    gleaner::PasteAvailabilityProbe inner_;
    std::function<bool()> accessibilityGranted_;
};

}  // namespace app
