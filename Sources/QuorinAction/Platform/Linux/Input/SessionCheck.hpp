#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

/// Whether this session lets Velloq see and act on other applications' selections: an X11
/// session with XTest, XFixes and XRes and an accessibility bus. Under Wayland the X11 and
/// AT-SPI interfaces reach only XWayland windows, so such a session is reported as not granted,
/// never left to fail silently.
struct SessionCheck {
    bool granted = false;
    /// Empty when granted; "unsupported session" under Wayland; otherwise what is missing.
    std::string reason;

    bool operator==(const SessionCheck&) const = default;

    static constexpr const char* unsupportedSession = "unsupported session";

    /// The environment's part alone: Wayland, or no display at all.
    static std::optional<SessionCheck> fromEnvironment(const std::function<std::optional<std::string>(const char*)>& variable);
    /// The whole check for this process: the environment, the X server's extensions and the bus.
    static SessionCheck current();
};

}  // namespace app
