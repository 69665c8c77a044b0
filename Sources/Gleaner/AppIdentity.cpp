/*
 * Reduces an optional running application to its id and display name.
 */
#include "Gleaner/AppIdentity.hpp"

namespace gleaner {

AppIdentity makeAppIdentity(const std::optional<RunningApplication>& app) {
    if (!app) return AppIdentity{};
    return AppIdentity{app->bundleIdentifier, app->localizedName};
}

}  // namespace gleaner
