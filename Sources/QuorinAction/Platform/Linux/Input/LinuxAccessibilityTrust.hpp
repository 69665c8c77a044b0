#pragma once

#include <optional>
#include <string>

#include "QuorinAction/Platform/AccessibilityTrust.hpp"

namespace app {

/// The session's answer on X11: granted while the X server offers XTest, XFixes and RECORD and
/// the AT-SPI bus reports org.a11y.Status IsEnabled. A Wayland session is never granted: global
/// input and key posting do not exist there for other applications' windows.
class LinuxAccessibilityTrust final : public AccessibilityTrust {
public:
    static constexpr const char* unsupportedSession = AccessibilityStatus::unsupportedSession;

    AccessibilityStatus query() override;
    /// Sets IsEnabled for the session.
    std::string request() override;
    /// The accessibility bus's reports: IsEnabled changing, and the bus appearing or going away.
    /// The session type and the X extensions never change while the process runs.
    std::optional<core::Subscription> watchChanges(std::function<void()> onChange) override;

    /// Whether the session is Wayland (from the session's own variables).
    static bool isWaylandSession();
    /// Reads or writes org.a11y.Status IsEnabled; nothing when the bus does not answer.
    static std::optional<bool> isAccessibilityBusEnabled();
    static bool setAccessibilityBusEnabled(bool enabled);

private:
    /// The missing X extensions, found once: they do not change during a session.
    std::optional<std::string> missingExtensions_;
};

}  // namespace app
