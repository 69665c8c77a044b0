/*
 * Checks how a flat list of actions is folded into one row per extension package, and how those
 * rows are named, flagged and ordered. packageAction builds the input, tying an action to a
 * package through its source, its badge or both; names cuts the result down to display names so
 * that the sorting test can compare order alone.
 */
#include <gtest/gtest.h>

#include "Core/Extensions/ExtensionPackageResolver.hpp"
#include "CoreTests/Actions/TestActions.hpp"
#include "CoreTests/Manifest/ManifestTestSupport.hpp"

namespace core {
namespace {

ActionPtr packageAction(const std::string& package, std::optional<std::string> badge, bool viaSource = true) {
    auto action = std::make_shared<testsupport::ConfiguredAction>();
    action->actionId = package + ".x";
    ActionChrome::Fields fields;
    if (viaSource) fields.source = ActionChrome::Source::extensionPkg(package);
    if (badge) fields.badge = ActionChrome::Badge::extensionPkg(*badge);
    action->actionChrome = ActionChrome(fields);
    return action;
}

std::vector<std::string> names(const std::vector<ExtensionPackageInfo>& packages) {
    std::vector<std::string> out;
    for (const auto& p : packages) out.push_back(p.displayName);
    return out;
}

TEST(ExtensionPackageResolverTest, OneEntryPerPackageNamedByTheFirstAction) {
    EXPECT_TRUE(ExtensionPackageResolver::resolvePackages({}, {}).empty());
    EXPECT_TRUE(ExtensionPackageResolver::resolvePackages(
                    {std::make_shared<testsupport::MinimalAction>("builtin.copy")}, {})
                    .empty());

    const ActionList actions = {
        packageAction("com.a", std::string("First")),
        packageAction("com.a", std::string("Second")),
        packageAction("com.blank", std::string("   ")),
        packageAction("com.badge", std::string("Badge only"), false),
        packageAction("com.off", std::nullopt),
    };
    // The second argument lists packages to show as disabled. com.off has an action, so it gets a
    // row with false; com.absent has none and adds no row. A blank or missing badge makes the
    // package id the display name, which is also what the row is sorted by.
    const auto packages = ExtensionPackageResolver::resolvePackages(actions, {"com.off", "com.absent"});
    const std::vector<ExtensionPackageInfo> expected = {
        {"Badge only", "Badge only", true},  // no source: the badge names the package
        {"com.blank", "com.blank", true},
        {"com.off", "com.off", false},
        {"com.a", "First", true},
    };
    EXPECT_EQ(packages, expected);
}

TEST(ExtensionPackageResolverTest, SortsLikeAFileBrowserAndStably) {
    // p3 and p5 differ only in case and must keep their input order; digits compare as numbers, so
    // 9 precedes 10.
    const ActionList actions = {
        packageAction("p1", std::string("Tool 10")), packageAction("p2", std::string("Banana")),
        packageAction("p3", std::string("Tool 9")),  packageAction("p4", std::string("apple")),
        packageAction("p5", std::string("TOOL 9")),  packageAction("p6", std::string("Émile")),
        packageAction("p7", std::string("Zed")),
    };
    for (const char* localeName : {"en_US", "en_US_POSIX", "de_DE"}) {
        SCOPED_TRACE(localeName);
        // Declared inside the loop so that each locale object is destroyed before the next is
        // made; the expected order is the same under all three.
        testsupport::ScopedDefaultLocale locale(localeName);
        EXPECT_EQ(
            names(ExtensionPackageResolver::resolvePackages(actions, {})),
            (std::vector<std::string>{"apple", "Banana", "Émile", "Tool 9", "TOOL 9", "Tool 10", "Zed"}));
    }
}

}  // namespace
}  // namespace core
