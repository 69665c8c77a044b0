/*
 * Checks a timed pause that is kept as one setting, the time in seconds at which it ends. The
 * current time is passed in, so the test can stand exactly on the boundary without waiting.
 */
#include <gtest/gtest.h>

#include "Core/Settings/AppPause.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"

namespace core {
namespace {

TEST(AppPauseTest, StrictlyAfterNow) {
    DefaultSettingsStore store(std::make_shared<InMemorySettingsBackend>());
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    const double nowSeconds = 1'800'000'000.0;

    EXPECT_FALSE(AppPause::isActive(store, now));  // the default 0
    // The result is not cut off at zero: with no pause stored it is 0 - 1800000000.
    EXPECT_EQ(AppPause::remaining(store, now), -nowSeconds);

    AppPause::pause(3600, store, now);
    EXPECT_EQ(store.get(SettingKeys::pauseUntilTimestamp()), nowSeconds + 3600);
    EXPECT_TRUE(AppPause::isActive(store, now));
    EXPECT_EQ(AppPause::remaining(store, now), 3600);
    EXPECT_TRUE(AppPause::isActive(store, now + std::chrono::seconds(3599)));
    EXPECT_FALSE(AppPause::isActive(store, now + std::chrono::seconds(3600)));  // equal is no pause

    AppPause::resume(store);
    EXPECT_FALSE(AppPause::isActive(store, now));
    // After resuming, the setting counts as 0 again, not as the current time.
    EXPECT_EQ(AppPause::remaining(store, now), -nowSeconds);
}

}  // namespace
}  // namespace core
