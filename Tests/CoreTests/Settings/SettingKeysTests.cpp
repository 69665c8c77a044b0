/*
 * Pins the names and defaults under which settings are stored, and the text forms of the
 * enumerations kept in them. Saved values are found by these names, so a changed name would leave
 * existing values unread.
 */
#include <gtest/gtest.h>

#include "Core/Settings/ActionOptionKey.hpp"
#include "Core/Settings/PopupBarAlignment.hpp"
#include "Core/Settings/PopupVerticalPosition.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/UpdateChannel.hpp"

using core::SettingKeys;

TEST(SettingKeysTest, StoredNamesAndDefaults) {
    EXPECT_EQ(SettingKeys::isAIEnabled().name, "aiEnabled");
    EXPECT_EQ(SettingKeys::updateChannel().name, "updates.channel");
    EXPECT_EQ(SettingKeys::updateChannel().defaultValue, "stable");
    EXPECT_EQ(SettingKeys::extensionTrustHashScheme().defaultValue, 1);
    EXPECT_EQ(SettingKeys::mouseHoldDuration().defaultValue, 0.3);
    EXPECT_EQ(SettingKeys::customActions().defaultValue, std::nullopt);
    EXPECT_EQ(SettingKeys::popupVerticalPosition().defaultValue, "auto");
    EXPECT_EQ(SettingKeys::logDirectoryMigrationAttempts().name, "app.logDirectoryMigrationAttempts");

    const auto search = SettingKeys::searchURL().defaultValue;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Together with the next check it fixes the scheme and the query placeholder and leaves the
    // host open.
    EXPECT_EQ(search.rfind("https://", 0), 0u);
    EXPECT_TRUE(search.ends_with("/search?q={query}"));
}

TEST(SettingKeysTest, OptionKeysJoinActionAndOption) {
    const auto key = SettingKeys::actionOption("tool1", "lang", "en");
    EXPECT_EQ(key.name, "action.tool1.option.lang");
    EXPECT_EQ(key.defaultValue, "en");
    EXPECT_EQ(key.schemaVersion, 1);
    // The defaults key and the keychain account are built by separate functions but must give the
    // same text as the setting's name.
    EXPECT_EQ(core::ActionOptionKey::defaultsKey("tool1", "lang"), key.name);
    EXPECT_EQ(core::ActionOptionKey::keychainAccount("tool1", "lang"), key.name);
}

TEST(SettingKeysTest, EnumerationsConvertOnlyExactRawValues) {
    EXPECT_EQ(core::fromRaw<core::PopupBarAlignment>("center"), core::PopupBarAlignment::center);
    EXPECT_EQ(core::fromRaw<core::PopupBarAlignment>("Left"), std::nullopt);
    EXPECT_EQ(core::fromRaw<core::PopupBarAlignment>(" left"), std::nullopt);
    // The enumerator cannot be called auto, a C++ keyword, so its name differs from the stored
    // text.
    EXPECT_EQ(core::fromRaw<core::PopupVerticalPosition>("auto"), core::PopupVerticalPosition::automatic);
    EXPECT_EQ(core::toRaw(core::PopupVerticalPosition::automatic), "auto");
    EXPECT_EQ(core::kAllUpdateChannels[0], core::UpdateChannel::stable);
    EXPECT_EQ(core::kAllUpdateChannels[1], core::UpdateChannel::beta);

    EXPECT_EQ(core::toJson(core::UpdateChannel::beta), "beta");
    EXPECT_EQ(core::updateChannelFromJson("stable"), core::UpdateChannel::stable);
    // Where fromRaw answers unknown text with nothing, the JSON conversions throw, both for wrong
    // case and for a value that is not a string.
    EXPECT_THROW(core::updateChannelFromJson("Beta"), core::Error);
    EXPECT_THROW(core::popupBarAlignmentFromJson(1), core::Error);
}
