#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace core {

/// What kind of launch this is.
struct AppLaunchScenario {
    /// The stored or the running version or build changed; all four are trimmed.
    struct AppUpdate {
        std::string previousVersion;
        std::string currentVersion;
        std::string previousBuild;
        std::string currentBuild;
        bool operator==(const AppUpdate&) const = default;
    };
    struct FirstInstall {
        bool operator==(const FirstInstall&) const = default;
    };
    /// The same version as last time, but the accessibility grant is missing.
    struct PermissionRecovery {
        bool operator==(const PermissionRecovery&) const = default;
    };
    struct NormalLaunch {
        bool operator==(const NormalLaunch&) const = default;
    };

    std::variant<AppUpdate, FirstInstall, PermissionRecovery, NormalLaunch> kind;

    bool operator==(const AppLaunchScenario&) const = default;
};

/// Classifies a launch from the stored last-run version and build, the onboarding flag, the
/// running version and build, and the accessibility grant. Pure; callable on any thread.
namespace AppLaunchClassifier {

AppLaunchScenario classify(std::string_view lastRunVersion, std::string_view currentVersion,
                           std::string_view lastRunBuild, std::string_view currentBuild,
                           bool hasCompletedOnboarding, bool isAccessibilityGranted);

}  // namespace AppLaunchClassifier
}  // namespace core
