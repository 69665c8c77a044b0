#pragma once

#include <memory>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"

namespace app {

/// Counts the Settings window's showings: the application is a regular one from the first
/// `enter` and goes back to an accessory one at a `leave` that ends the count, unless another
/// ordinary window (visible, normal level, no "Popup" or "Panel" in its class name) is still
/// up when the scan runs on a later turn. On this desktop the switch keeps the application
/// running when its last window closes and changes nothing else. Main thread.
class AppActivationPolicy final {
public:
    explicit AppActivationPolicy(ActivationPolicyPort& port) : port_(port) {}
    AppActivationPolicy(const AppActivationPolicy&) = delete;
    AppActivationPolicy& operator=(const AppActivationPolicy&) = delete;

    int count() const { return count_; }
    void enter();
    void leave();
    /// Whether any window of `windows` keeps the regular policy.
    static bool hasOrdinaryWindow(const std::vector<ApplicationWindowInfo>& windows);

private:
    ActivationPolicyPort& port_;
    int count_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
