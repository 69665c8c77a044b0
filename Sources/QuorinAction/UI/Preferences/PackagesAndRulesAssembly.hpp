#pragma once

#include <memory>

#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"

namespace app {

/// The running application's services for the custom action, extension and rule pages: the
/// process's catalogue, extension manager and rule engine, the user's folders, and the
/// applications of this X display. Main thread.
std::unique_ptr<PackagesAndRulesServices> makePackagesAndRulesServices(const core::SystemPaths& paths,
                                                                       std::string ownBundleIdentifier);

}  // namespace app
