/*
 * Checks the table that gives each action the number of its latest use. The tests record uses,
 * then compare the usage store's own view with the table read back through the settings store it
 * writes to. A test that needs earlier content seeds the settings before it creates the usage
 * store, because the table is read once and then kept.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Settings/ActionUsageStore.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"

using core::IntegerMap;
using core::SettingKeys;

namespace {

class ActionUsageStoreTest : public testing::Test {
  protected:
    IntegerMap stored() const { return settings.get(SettingKeys::actionUsageRecency()); }

    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
};

}  // namespace

TEST_F(ActionUsageStoreTest, EachUseGetsTheNextNumber) {
    core::ActionUsageStore usage(settings);
    usage.record("builtin.copy");
    EXPECT_EQ(stored(), (IntegerMap{{"builtin.copy", 1}}));
    usage.record("builtin.paste");
    // The numbers order uses across all actions and do not count them: copy goes from 1 to 3,
    // because paste took 2.
    usage.record("builtin.copy");
    EXPECT_EQ(stored(), (IntegerMap{{"builtin.copy", 3}, {"builtin.paste", 2}}));
    EXPECT_EQ(usage.recency(), stored());
}

TEST_F(ActionUsageStoreTest, TableRestartsAtTheLargestNumber) {
    settings.set(SettingKeys::actionUsageRecency(),
                 {{"a", std::numeric_limits<std::int64_t>::max()}, {"b", 5}});
    core::ActionUsageStore usage(settings);
    // No number follows the largest 64-bit one, so the whole table is dropped and numbering starts
    // over: a disappears and b goes from 5 to 1.
    usage.record("b");
    EXPECT_EQ(stored(), (IntegerMap{{"b", 1}}));
    EXPECT_EQ(usage.recency(), stored());
}

TEST_F(ActionUsageStoreTest, LoadsOnceAndResetWritesAnEmptyTable) {
    settings.set(SettingKeys::actionUsageRecency(), {{"a", 7}});
    core::ActionUsageStore usage(settings);
    EXPECT_EQ(usage.recency(), (IntegerMap{{"a", 7}}));

    // Changes behind the store's back are not seen, and are overwritten by its next write.
    settings.set(SettingKeys::actionUsageRecency(), {{"z", 100}});
    // The next number comes from the kept table, 7 + 1 = 8. The 100 under z does not raise it.
    usage.record("b");
    EXPECT_EQ(stored(), (IntegerMap{{"a", 7}, {"b", 8}}));

    usage.reset();
    EXPECT_TRUE(usage.recency().empty());
    // The key stays, holding an empty dictionary; a removed key would read as nothing here.
    EXPECT_EQ(settings.rawObject("actionUsageRecency"), core::PropertyList(core::PropertyList::Dictionary{}));
}

TEST_F(ActionUsageStoreTest, MistypedTableStartsEmpty) {
    settings.setRawObject(core::PropertyList("not a table"), "actionUsageRecency");
    core::ActionUsageStore usage(settings);
    EXPECT_TRUE(usage.recency().empty());
    usage.record("a");
    EXPECT_EQ(stored(), (IntegerMap{{"a", 1}}));
}
