/*
 * Pins the values reachable through Constants. Those checked with static_assert stop the build
 * when they differ, while the path and query helpers are checked when the test runs.
 */
#include <gtest/gtest.h>

#include "Core/Selection/Constants.hpp"
#include "Support/TestEnvironment.hpp"

using core::Constants;

// Code written against the older names keeps compiling and gets the owners' values.
TEST(ConstantsTest, OlderNamesAreTheOwnersValues) {
    static_assert(Constants::actionErrorDomain == "Velloq.ActionError" && Constants::actionErrorCode == 1);
    static_assert(Constants::symbolPrefix == core::ActionIcon::symbolPrefix);
    static_assert(Constants::imageExtensions == core::ActionIcon::imageExtensions);
    static_assert(Constants::envVarExtensionDataDir == "QUORIN_EXTENSION_DATA_DIR");
    // The text limit is 10 * 1024 * 1024.
    static_assert(Constants::selectionMaxAge == 30 && Constants::maxTextLength == 10485760);
    EXPECT_TRUE(Constants::isPathSafe(testsupport::home() / "a" / "b", testsupport::home() / "a"));
    // A sibling of the base folder is refused.
    EXPECT_FALSE(Constants::isPathSafe(testsupport::home() / "b", testsupport::home() / "a"));
    EXPECT_FALSE(Constants::queryValueAllowed('&'));
}
