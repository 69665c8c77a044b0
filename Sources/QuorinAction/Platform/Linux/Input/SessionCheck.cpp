/*
 * Decides whether the session can be used and stops at the first thing it lacks, so the reason
 * names one obstacle even if there are several. The environment is judged first, without
 * contacting a server. After that a display connection is opened and asked for its extensions, and
 * the accessibility bus comes last.
 */
#include "QuorinAction/Platform/Linux/Input/SessionCheck.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>

#include "Core/System/Text.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

// No value means the environment shows no obstacle, not that the session is granted. Wayland is
// tested before DISPLAY, because XWayland sets DISPLAY as well: type "wayland" with DISPLAY ":0"
// is still refused.
std::optional<SessionCheck> SessionCheck::fromEnvironment(
    const std::function<std::optional<std::string>(const char*)>& variable) {
    const auto type = variable("XDG_SESSION_TYPE");
    const auto wayland = variable("WAYLAND_DISPLAY");
    // An empty WAYLAND_DISPLAY counts as unset.
    if ((type && core::text::lowercasedRoot(*type) == "wayland") || (wayland && !wayland->empty())) {
        return SessionCheck{false, unsupportedSession};
    }
    const auto display = variable("DISPLAY");
    if (!display || display->empty()) return SessionCheck{false, "no X11 display"};
    return std::nullopt;
}

SessionCheck SessionCheck::current() {
    const auto fromEnv = fromEnvironment([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // A null from `getenv` must become no value, since a string cannot be built from it.
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    if (fromEnv) return *fromEnv;
    const auto connection = X11Connection::open();
    if (!connection) return {false, "the X11 display cannot be opened"};
    Display* display = connection->display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        return {false, "the X server lacks the XTEST extension"};
    }
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) return {false, "the X server lacks the XFIXES extension"};
    if (!XResQueryExtension(display, &eventBase, &errorBase)) return {false, "the X server lacks the X-Resource extension"};
    if (!AtspiConnection::shared()->isAvailable()) return {false, "the accessibility bus is not reachable"};
    return {true, {}};
}

}  // namespace app
