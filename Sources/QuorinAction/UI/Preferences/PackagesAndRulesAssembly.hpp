#pragma once

#include <memory>

#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"

namespace app {

/// The running application's services for the custom action, extension and rule pages: the
/// process's catalogue, extension manager and rule engine, the user's folders, and the
/// desktop's running applications (from the input library). Main thread.
std::unique_ptr<PackagesAndRulesServices> makePackagesAndRulesServices(
    const core::SystemPaths& paths, std::string ownBundleIdentifier,
    std::function<std::vector<core::RunningApplication>()> runningApplications);

}  // namespace app
