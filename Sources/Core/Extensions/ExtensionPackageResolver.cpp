/*
 * Turns a flat action list into one settings row per extension package. One pass keeps the first
 * action of each package and lets it settle the name and the enabled flag; a second step sorts the
 * rows by display name. Null actions and actions without a package identifier contribute nothing.
 */
#include "Core/Extensions/ExtensionPackageResolver.hpp"

#include <algorithm>
#include <memory>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/Text.hpp"

namespace core::ExtensionPackageResolver {
std::vector<ExtensionPackageInfo> resolvePackages(const ActionList& actions,
                                                  const std::set<std::string>& disabledPackages) {
    std::vector<ExtensionPackageInfo> packages;
    std::set<std::string> seen;
    for (const auto& action : actions) {
        if (!action) continue;
        auto packageID = ActionIdentity::extensionPackageID(*action);
        if (!packageID || !seen.insert(*packageID).second) continue;
        std::string displayName = *packageID;
        const auto chrome = action->chrome();
        if (const auto* badge = std::get_if<ActionChrome::Badge::ExtensionPkg>(&chrome.badge().value);
            badge && !text::isBlank(badge->label)) {
            displayName = badge->label;
        }
        // Looked up before the next line moves the identifier away.
        const bool enabled = !disabledPackages.contains(*packageID);
        packages.push_back({std::move(*packageID), std::move(displayName), enabled});
    }

    // Case-insensitive, accents kept apart, digits compared as numbers.
    std::vector<std::string> names;
    names.reserve(packages.size());
    for (const auto& package : packages) names.push_back(package.displayName);
    const auto order = text::localizedOrder(names, true);
    std::vector<ExtensionPackageInfo> sorted;
    sorted.reserve(packages.size());
    // `order` holds positions in `packages`; each must occur once, since its entry is moved out
    // here.
    for (auto i : order) sorted.push_back(std::move(packages[i]));
    return sorted;
}

}  // namespace core::ExtensionPackageResolver
