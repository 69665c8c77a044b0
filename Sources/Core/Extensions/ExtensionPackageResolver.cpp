#include "Core/Extensions/ExtensionPackageResolver.hpp"

#include <unicode/coll.h>

#include <algorithm>
#include <memory>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/IcuString.hpp"
#include "Core/System/Text.hpp"

namespace core::ExtensionPackageResolver {
namespace {

// Case-insensitive (secondary strength keeps accents apart), digits compared as numbers. A process
// without a language ("C", "POSIX", which ICU reports as en_US_POSIX with its code-point-like
// tailoring) sorts as English.
std::unique_ptr<icu::Collator> makeCollator() {
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getLanguage()).empty() || std::string_view(locale.getVariant()) == "POSIX") {
        locale = icu::Locale("en");
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

}  // namespace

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
        const bool enabled = !disabledPackages.contains(*packageID);
        packages.push_back({std::move(*packageID), std::move(displayName), enabled});
    }

    const auto collator = makeCollator();
    std::vector<icu::UnicodeString> keys;
    std::vector<std::size_t> order(packages.size());
    for (std::size_t i = 0; i < packages.size(); ++i) {
        order[i] = i;
        keys.push_back(icustring::fromUTF8(packages[i].displayName));
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (!collator) return packages[a].displayName < packages[b].displayName;
        UErrorCode status = U_ZERO_ERROR;
        return collator->compare(keys[a], keys[b], status) == UCOL_LESS;
    });
    std::vector<ExtensionPackageInfo> sorted;
    sorted.reserve(packages.size());
    for (auto i : order) sorted.push_back(std::move(packages[i]));
    return sorted;
}

}  // namespace core::ExtensionPackageResolver
