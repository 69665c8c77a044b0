/*
 * Turns the count of showings into policy changes made through the port. Entering switches at
 * once, while the leave that reaches zero only schedules a window scan, whose result decides
 * whether the application turns accessory.
 */
#include "QuorinAction/UI/Preferences/Controllers/AppActivationPolicy.hpp"

#include <algorithm>

namespace app {

void AppActivationPolicy::enter() {
    ++count_;
    if (port_.policy() != ActivationPolicyPort::Policy::regular) port_.setPolicy(ActivationPolicyPort::Policy::regular);
    port_.activate();
}

void AppActivationPolicy::leave() {
    // An unmatched leave stays at zero instead of going negative, so the next enter still counts
    // as one.
    count_ = std::max(0, count_ - 1);
    if (count_ > 0) return;
    // After the closing that led here has returned, so the closed window no longer counts.
    port_.later([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        if (!hasOrdinaryWindow(port_.windows())) port_.setPolicy(ActivationPolicyPort::Policy::accessory);
    });
}

bool AppActivationPolicy::hasOrdinaryWindow(const std::vector<ApplicationWindowInfo>& windows) {
    return std::any_of(windows.begin(), windows.end(), [](const ApplicationWindowInfo& window) {
        return window.isVisible && window.level == 0 && window.className.find("Popup") == std::string::npos &&
               window.className.find("Panel") == std::string::npos;
    });
}

}  // namespace app
