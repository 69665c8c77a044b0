/*
 * Runs AppLaunchClassifier::classify over one table of versions, builds, onboarding state and
 * grant, and compares each result with the expected AppLaunchScenario. The rows fix the
 * precedence: incomplete onboarding or a blank last version gives FirstInstall, then a changed
 * version or build gives AppUpdate, and only an unchanged launch looks at the grant to choose
 * between NormalLaunch and PermissionRecovery.
 */
#include <gtest/gtest.h>

#include "Core/Lifecycle/AppLaunchClassifier.hpp"

namespace core {
namespace {

using S = AppLaunchScenario;

TEST(AppLaunchClassifierTest, Classify) {
    const S first{S::FirstInstall{}};
    const S normal{S::NormalLaunch{}};
    const S recovery{S::PermissionRecovery{}};
    // The fields follow the argument order of classify. Whitespace is trimmed both for the
    // comparison and in the reported update, so "44 " comes back as "44". A build counts as
    // changed only when the current one is not blank: empty to "45" is an update, "45" to " " is
    // not.
    const struct {
        const char* name;
        const char* lastVersion;
        const char* version;
        const char* lastBuild;
        const char* build;
        bool onboarded;
        bool granted;
        S expected;
    } cases[] = {
        {"version update, trimmed",
         "1.2",
         " 1.3\n",
         "44 ",
         "45",
         true,
         true,
         {S::AppUpdate{"1.2", "1.3", "44", "45"}}},
        {"update reported without the grant",
         "1.2",
         "1.3",
         "",
         "",
         true,
         false,
         {S::AppUpdate{"1.2", "1.3", "", ""}}},
        {"onboarding not complete", "1.2", "1.2", "45", "45", false, true, first},
        {"onboarding not complete, no grant", "", "1.3", "", "", false, false, first},
        {"empty last version", "", "1.3", "", "45", true, true, first},
        {"blank last version", " \t\n", "1.3", "", "45", true, false, first},
        {"trimmed versions equal", " 1.2\n", "1.2", "45", "45", true, true, normal},
        {"build appears", "1.2", "1.2", "", "45", true, true, {S::AppUpdate{"1.2", "1.2", "", "45"}}},
        {"build changes", "1.2", "1.2", "44", "45", true, false, {S::AppUpdate{"1.2", "1.2", "44", "45"}}},
        {"build disappears is no update", "1.2", "1.2", "45", " ", true, true, normal},
        {"build disappears, no grant", "1.2", "1.2", "45", "", true, false, recovery},
        {"same version and build", "1.2", "1.2", "45", "45", true, true, normal},
        {"same version and build, no grant", "1.2", "1.2", "45", "45", true, false, recovery},
        {"versions differ only in case",
         "1.2b",
         "1.2B",
         "1",
         "1",
         true,
         true,
         {S::AppUpdate{"1.2b", "1.2B", "1", "1"}}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, since all rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppLaunchClassifier::classify(c.lastVersion, c.version, c.lastBuild, c.build, c.onboarded,
                                                c.granted),
                  c.expected);
    }
}

}  // namespace
}  // namespace core
