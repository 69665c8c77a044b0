/*
 * Decides the launch kind by a fixed order of tests on trimmed inputs: first install, then update,
 * then the accessibility grant.
 */
#include "Core/Lifecycle/AppLaunchClassifier.hpp"

#include "Core/System/Text.hpp"

namespace core::AppLaunchClassifier {

AppLaunchScenario classify(std::string_view lastRunVersion, std::string_view currentVersion,
                           std::string_view lastRunBuild, std::string_view currentBuild,
                           bool hasCompletedOnboarding, bool isAccessibilityGranted) {
    auto previousVersion = text::trim(lastRunVersion);
    auto version = text::trim(currentVersion);
    auto previousBuild = text::trim(lastRunBuild);
    auto build = text::trim(currentBuild);

    // Onboarding left unfinished counts as a first install even when a version is stored.
    if (!hasCompletedOnboarding || previousVersion.empty()) return {AppLaunchScenario::FirstInstall{}};
    const bool versionChanged = previousVersion != version;
    // An empty running build is no evidence of change, but a known build with none stored is: ""
    // to "12" counts as an update.
    const bool buildChanged = !build.empty() && (previousBuild.empty() || previousBuild != build);
    if (versionChanged || buildChanged) {
        return {AppLaunchScenario::AppUpdate{std::move(previousVersion), std::move(version),
                                             std::move(previousBuild), std::move(build)}};
    }
    // Tested last, so an update with the grant missing is still reported as an update.
    if (isAccessibilityGranted) return {AppLaunchScenario::NormalLaunch{}};
    return {AppLaunchScenario::PermissionRecovery{}};
}

}  // namespace core::AppLaunchClassifier
