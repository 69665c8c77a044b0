#pragma once

#include <functional>
#include <memory>

#include "Gleaner/PasteAvailabilityProbe.hpp"
#include "QuorinAction/Platform/PasteAvailabilityProbing.hpp"

namespace app {

/// The application's paste probe: the selection library's probe with the application's
/// configuration (a 0.4 s deadline), the application's rule for the process and the
/// accessibility permission. Most Linux applications show no Paste menu item to accessibility,
/// so where the menu gives no answer, a focused editable text of the process answers yes. Its
/// accessibility calls give way to every other call on the connection (see
/// `AtspiConnection::Yielding`): the check runs beside the selection read and must not hold it up.
class PasteAvailabilityProbe : public PasteAvailabilityProbing {
public:
    /// Whether the process's focused element is an editable text; false when unknown.
    using FocusIsEditable = std::function<bool(pid_t)>;

    PasteAvailabilityProbe(gleaner::PasteAvailabilityProbe::ApplicationElement applicationElement,
                           std::function<bool()> accessibilityGranted, FocusIsEditable focusIsEditable = {});

    /// The configuration the application probes with.
    static gleaner::SelectionConfiguration configuration();

    std::optional<bool> canPaste(const std::optional<gleaner::RunningApplication>& app,
                                 const core::AppPolicyContext& policy) override;
    std::optional<bool> probePaste(pid_t pid, std::uint64_t window = 0) const {
        return inner_.probePaste(pid, window);
    }
    static bool isPaste(const std::optional<std::string>& title, const std::optional<std::string>& cmdChar,
                        std::optional<std::uint64_t> cmdCharModifiers) {
        return gleaner::PasteAvailabilityProbe::isPaste(title, cmdChar, cmdCharModifiers);
    }

private:
    gleaner::PasteAvailabilityProbe inner_;
    std::function<bool()> accessibilityGranted_;
    FocusIsEditable focusIsEditable_;
};

}  // namespace app
