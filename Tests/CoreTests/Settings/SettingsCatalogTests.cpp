/*
 * Checks the list of settings offered for export, and that its entries work on a store handed to
 * them. The first test compares the names and their order with a literal list and makes sure that
 * certain settings stay out. The second picks entries by name and reads and writes JSON through
 * them, which ties the list to the typed settings behind it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/SettingsCatalog.hpp"

TEST(SettingsCatalogTest, ListsTheExportableSettingsInOrder) {
    // The whole sequence is compared, so adding, removing or moving an entry in the catalog
    // requires the same change here. These are the stored names, which follow no single pattern:
    // some carry a dotted prefix such as extension., others none.
    const std::vector<std::string> expected = {"action.order",
                                               "disabledActionIDs",
                                               "disabledPackages",
                                               "disabledContextualActionIDs",
                                               "contextualActionsEnabled",
                                               "actionUsageRecency",
                                               "extensionGroupMemberOrder",
                                               "action.aliases",
                                               "extension.trust",
                                               "extension.trustHashes",
                                               "extension.sources",
                                               "extension.trustMigrated",
                                               "extension.trustHashScheme",
                                               "isAppEnabled",
                                               "aiEnabled",
                                               "isMouseHoldEnabled",
                                               "hasCompletedOnboarding",
                                               "hasDismissedPostOnboardingCoachMark",
                                               "startAtLogin",
                                               "completionCopyToClipboard",
                                               "automaticallyChecksForUpdates",
                                               "automaticallyDownloadsUpdates",
                                               "notifyOnUpdate",
                                               "updates.channel",
                                               "popupBarWidth",
                                               "popupScale",
                                               "popupTheme",
                                               "popupThemeColor",
                                               "popupAlignment",
                                               "popupVerticalPosition",
                                               "mouseHoldDuration",
                                               "pauseUntilTimestamp",
                                               "app.lastRunVersion",
                                               "app.lastRunBuild",
                                               "action.calendar.provider",
                                               "action.search.url",
                                               "fileSaveLocation",
                                               "action.customizations",
                                               "action.groups",
                                               "customActions"};
    std::vector<std::string> names;
    for (const auto& key : core::SettingsCatalog::coreKeys()) {
        names.push_back(key.name);
        // The name is added to the message because the loop would otherwise not tell which entry
        // failed.
        EXPECT_EQ(key.schemaVersion, 1) << key.name;
    }
    EXPECT_EQ(names, expected);
    // The comparison above already excludes these names as long as the expected list does. This
    // check keeps them out even if someone adds one to both the catalog and that list.
    for (const char* left : {"integration.allowedCallbackSchemes", "extension.trustFileDigests",
                             "app.logDirectoryMigrated", "app.logDirectoryMigrationAttempts"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), left), 0) << left;
    }
}

TEST(SettingsCatalogTest, EntriesWorkThroughTheGivenStore) {
    core::DefaultSettingsStore store(std::make_shared<core::InMemorySettingsBackend>());
    // Kept in a variable so that both iterators used by the search below belong to the same
    // container.
    const auto keys = core::SettingsCatalog::coreKeys();
    // Returns a copy of the entry. The name must be in the catalog, because the search result is
    // dereferenced without a check for the end.
    auto find = [&](const std::string& name) {
        return *std::find_if(keys.begin(), keys.end(), [&](const auto& key) { return key.name == name; });
    };
    // Nothing has been stored yet, so these four reads return defaults. The optional customActions
    // has none and gives null.
    EXPECT_EQ(find("popupAlignment").readJSON(store), R"({"value":"left"})");
    EXPECT_EQ(find("popupVerticalPosition").readJSON(store), R"({"value":"auto"})");
    EXPECT_EQ(find("customActions").readJSON(store), R"({"value":null})");
    EXPECT_EQ(find("extension.trustHashScheme").readJSON(store), R"({"value":1})");

    // One value has the wrong type and the other is a fraction for an integer setting, so both are
    // refused.
    EXPECT_FALSE(find("isAppEnabled").writeJSON(R"({"value":"yes"})", store));
    EXPECT_FALSE(find("popupScale").writeJSON(R"({"value":3.5})", store));
    // The backend is asked directly because a typed read would hide a stray write that equals the
    // default. Metadata is kept in the backend too, so an empty key list excludes a leftover of
    // either kind.
    EXPECT_TRUE(store.backend().allKeys().empty());

    EXPECT_TRUE(find("disabledPackages").writeJSON(R"({"value":["a","a","b"]})", store));
    // The array is decoded into a set, so its three elements become two.
    EXPECT_EQ(store.get(core::SettingKeys::disabledPackages()), (std::set<std::string>{"a", "b"}));
    // A write through a catalog entry leaves metadata just as a typed write does.
    EXPECT_TRUE(find("disabledPackages").readMetadata(store));
}
