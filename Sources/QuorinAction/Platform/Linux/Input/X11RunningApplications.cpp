/*
 * Opens an X connection for this one call, takes the stacking list under its lock, then names the
 * windows through the resolver in that order.
 */
#include "QuorinAction/Platform/Linux/Input/X11RunningApplications.hpp"

#include <set>

#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

std::vector<core::RunningApplication> x11RunningApplications(WindowIdentityResolver& identities) {
    std::vector<core::RunningApplication> result;
    auto connection = X11Connection::open();
    if (!connection) return result;
    std::vector<X11Windows::WindowId> windows;
    {
        const auto lock = connection->lock();
        windows = X11Windows::clientListStacking(connection->display());
    }
    std::set<std::string> seen;
    for (const auto window : windows) {
        auto app = identities.applicationOf(*connection, window);
        // Unnamed windows are passed over; insert reports false for an identifier already met, so
        // an application's later windows add nothing.
        if (!app || !app->bundleIdentifier || !seen.insert(*app->bundleIdentifier).second) continue;
        result.push_back(std::move(*app));
    }
    return result;
}

}  // namespace app
