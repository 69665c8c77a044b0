/*
 * Checks how the value of an action's option is looked up: stored text first, then the option's
 * default, then an empty string. Values are written through the option store and inspected as raw
 * objects in the settings store beneath it.
 */
#include <gtest/gtest.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/SettingsActionOptionStore.hpp"

using core::ExtensionOption;
using core::ExtensionOptionType;
using core::PropertyList;

namespace {

class SettingsActionOptionStoreTest : public testing::Test {
  protected:
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    // Must be declared after settings, because members are initialized in order of declaration and
    // this one is built from it.
    core::SettingsActionOptionStore options{settings};
    const ExtensionOption language{"lang", "Language", ExtensionOptionType::multiple, "en", {{"en", "fr"}}};
    // Has no default, which leads to the last step of the lookup.
    const ExtensionOption token{"token", "Token", ExtensionOptionType::string};
};

}  // namespace

TEST_F(SettingsActionOptionStoreTest, StoredTextElseDefaultElseEmpty) {
    EXPECT_EQ(options.stringValue("tool1", language), "en");
    EXPECT_EQ(options.stringValue("tool1", token), "");

    options.setStringValue("fr", "tool1", language);
    EXPECT_EQ(options.stringValue("tool1", language), "fr");
    EXPECT_EQ(settings.rawObject("action.tool1.option.lang"), PropertyList("fr"));
    EXPECT_EQ(options.stringValue("tool2", language), "en");  // per action

    options.clearValue("tool1", language);
    EXPECT_EQ(options.stringValue("tool1", language), "en");
    // Clearing stores an empty string and does not remove the object. Empty text counts as no
    // value, so the default shows again, and an empty string set by hand does the same.
    EXPECT_EQ(settings.rawObject("action.tool1.option.lang"), PropertyList(""));

    options.setStringValue("", "tool1", language);
    EXPECT_EQ(options.stringValue("tool1", language), "en");
}

TEST_F(SettingsActionOptionStoreTest, NonStringObjectReadsAsTheDefault) {
    settings.setRawObject(PropertyList(true), "action.tool1.option.lang");
    EXPECT_EQ(options.stringValue("tool1", language), "en");
}

TEST_F(SettingsActionOptionStoreTest, OptionsWithOneIdentifierShareOneValue) {
    const ExtensionOption sameID{"lang", "Other label", ExtensionOptionType::string, "de"};
    options.setStringValue("es", "tool1", language);
    // Only the action and the option's identifier select the value; the label, type and default
    // play no part, so the stored es wins over the default de.
    EXPECT_EQ(options.stringValue("tool1", sameID), "es");
    EXPECT_TRUE(settings.metadata(core::SettingKeys::actionOption("tool1", "lang", "")));
}
