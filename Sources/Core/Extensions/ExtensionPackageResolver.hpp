#pragma once

#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"

namespace core {

/// One extension package as the settings list shows it.
struct ExtensionPackageInfo {
    std::string id;  // the package identifier, also its identity
    std::string displayName;
    bool isEnabled = true;

    bool operator==(const ExtensionPackageInfo&) const = default;
};

/// The packages that a list of actions comes from. Reads no files and no settings.
namespace ExtensionPackageResolver {

/// One entry per package, named by the first action's package badge (when not blank) or else the
/// identifier, switched off when listed in `disabledPackages`. Sorted by display name as a file
/// browser does (case-insensitive, numbers by value, in the current locale), stably.
std::vector<ExtensionPackageInfo> resolvePackages(const ActionList& actions,
                                                  const std::set<std::string>& disabledPackages);

}  // namespace ExtensionPackageResolver

}  // namespace core
