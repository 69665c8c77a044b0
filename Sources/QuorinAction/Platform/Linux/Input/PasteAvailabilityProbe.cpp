/*
 * Tells whether an application would accept a paste, from its menus first and its focused element
 * second. `canPaste` settles the cases that need no accessibility call, then asks the library's
 * probe, then the focus, and passes the result through the policy rule. Both accessibility steps
 * run under a yielding guard, so selection reads go ahead of them.
 */
#include "QuorinAction/Platform/Linux/Input/PasteAvailabilityProbe.hpp"

#include <signal.h>

#include <cerrno>

#include "Core/Rules/PasteAvailability.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"

namespace app {

gleaner::SelectionConfiguration PasteAvailabilityProbe::configuration() {
    gleaner::SelectionConfiguration configuration;
    configuration.pasteProbeTimeout = 0.4;
    configuration.enrichRichContent = false;
    return configuration;
}

// The menu item cache sits behind a shared pointer, so copies of the lookup share it and it lasts
// from one probe to the next.
PasteAvailabilityProbe::PasteAvailabilityProbe(gleaner::PasteAvailabilityProbe::ApplicationElement applicationElement,
                                               std::function<bool()> accessibilityGranted,
                                               FocusIsEditable focusIsEditable)
    : inner_(
          [applicationElement = std::move(applicationElement), timeout = configuration().axReadTimeout,
           cache = std::make_shared<gleaner::PasteItemCache>()](
              pid_t pid, std::uint64_t window, std::optional<gleaner::PasteAvailabilityProbe::Deadline> deadline) {
              // The lookup may walk a large menu tree: the selection reads go first.
              const AtspiConnection::Yielding yielding;
              return gleaner::PasteAvailabilityProbe::editPasteEnabled(applicationElement, pid, window, deadline,
                                                                       timeout, *cache);
          },
          configuration().pasteProbeTimeout, configuration().pasteProbeMaxConcurrent),
      accessibilityGranted_(std::move(accessibilityGranted)),
      focusIsEditable_(std::move(focusIsEditable)) {}

std::optional<bool> PasteAvailabilityProbe::canPaste(const std::optional<gleaner::RunningApplication>& app,
                                                     const core::AppPolicyContext& policy) {
    // Checked before the permission, so a policy that needs no probe gives a firm no even where
    // the answer would otherwise be unknown.
    if (!core::PasteAvailability::needsProbe(policy)) return false;
    const bool granted = accessibilityGranted_ && accessibilityGranted_();
    // Process numbers of zero or below must not reach `kill`, where they address process groups.
    if (!granted || !app || app->processIdentifier <= 0) return std::nullopt;
    // Signal 0 delivers nothing and just tests for the process. EPERM means it exists but belongs
    // to another user, so the probe goes on.
    if (::kill(app->processIdentifier, 0) != 0 && errno != EPERM) return std::nullopt;
    auto answer = inner_.probePaste(app->processIdentifier, app->window);
    // A disabled Paste item still says no; only a missing answer is completed by the focus.
    if (!answer && focusIsEditable_) {
        // Finding the focus can walk the whole tree of an application that reports none.
        const AtspiConnection::Yielding yielding;
        // Only yes is taken over: a no from the focus may also mean unknown, so the answer then
        // stays empty.
        if (focusIsEditable_(app->processIdentifier)) answer = true;
    }
    return core::PasteAvailability::effective(policy, answer);
}

}  // namespace app
