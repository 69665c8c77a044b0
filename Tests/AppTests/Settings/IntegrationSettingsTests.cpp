/*
 * Pins the behaviour of the static functions in IntegrationSettings and AppSettingsCatalog: which
 * keys they list, how changes are ordered and turned into display text, and what follows a write
 * or a reset. The pure functions are checked with literal input, the text ones through tables of
 * cases. The side-effect and reset tests each build their own store on an in-memory backend, so no
 * setting carries over from one test to another.
 */
#include <gtest/gtest.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/Settings/IntegrationSettings.hpp"

namespace {

using app::DeepLinkSettingChange;
using app::IntegrationSettings;
using K = core::SettingKeys;

std::vector<std::string> namesOf(const std::vector<DeepLinkSettingChange>& changes) {
    std::vector<std::string> names;
    for (const auto& c : changes) names.push_back(c.name);
    return names;
}

// The comparison covers order as well as content, so adding, removing or moving a curated key
// fails here until the list is updated.
TEST(IntegrationSettingsTest, CuratedKeysAreTheElevenLinkSettings) {
    std::vector<std::string> names;
    for (const auto& key : IntegrationSettings::curatedKeys()) names.push_back(key.name);
    EXPECT_EQ(names, (std::vector<std::string>{"isAppEnabled", "isMouseHoldEnabled", "showMenuBarIcon", "startAtLogin",
                                               "aiEnabled", "popupTheme", "popupThemeColor", "popupAlignment",
                                               "popupVerticalPosition", "popupScale", "popupBarWidth"}));
}

TEST(IntegrationSettingsTest, OrdersPriorityNamesFirstThenByName) {
    // A plain sort by name would put aiEnabled first. Here startAtLogin and isAppEnabled come
    // ahead of it, and aiEnabled then precedes popupScale although the input has them the other
    // way round.
    const auto ordered = IntegrationSettings::orderedForConfirmation(
        {{"popupScale", "", ""}, {"startAtLogin", "", ""}, {"aiEnabled", "", ""}, {"isAppEnabled", "", ""}});
    EXPECT_EQ(namesOf(ordered), (std::vector<std::string>{"startAtLogin", "isAppEnabled", "aiEnabled", "popupScale"}));
}

TEST(IntegrationSettingsTest, LabelsAndDisplayValues) {
    EXPECT_EQ(IntegrationSettings::label("popupThemeColor"), "Popup Color");
    // A name without a label comes back unchanged, so the misspelt key stays visible to the
    // reader.
    EXPECT_EQ(IntegrationSettings::label("popupScal"), "popupScal");
    // Strings lose their JSON quotes and escapes before they are cleaned, and text that does not
    // parse is shown as it stands. The cut comes after 40 characters: 50 letters become 40 plus an
    // ellipsis, while exactly 40 stay whole. In the last case the tab, the two newlines and U+202E
    // become spaces, and the double space collapses to one.
    const struct {
        std::string json;
        std::string shown;
    } cases[] = {
        {"true", "On"},
        {"false", "Off"},
        {R"("dark")", "dark"},
        {"3", "3"},
        {"null", "null"},
        {"not json", "not json"},
        {"\"" + std::string(50, 'a') + "\"", std::string(40, 'a') + "…"},
        {"\"" + std::string(40, 'a') + "\"", std::string(40, 'a')},
        {"\"a\\tb\\n\\nc\u202Ed\"", "a b c d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(IntegrationSettings::displayValue(c.json), c.shown);
    }
}

TEST(IntegrationSettingsTest, SanitizedForDisplayLeavesOneSafeLine) {
    // A limit of nullopt means no cut. Otherwise the limit counts user-perceived characters, not
    // bytes or code points: three accented letters, each an e plus U+0301, with limit 2 keep two
    // whole letters, and the ellipsis comes on top of the limit. Edge whitespace is dropped, not
    // turned into a space. The invalid UTF-8 literal is split because "\xffb" would read the b as
    // another hex digit.
    const struct {
        const char* name;
        std::string text;
        std::optional<std::size_t> limit;
        std::string expected;
    } cases[] = {
        {"controls, newlines and format characters", "\tone\u0085two\u2028three\u200Bfour\u202Efive\r\n", std::nullopt,
         "one two three four five"},
        {"runs of spaces", "  a    b  ", std::nullopt, "a b"},
        {"limit counts characters", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301…"},
        {"a flag is one character", "🇵🇹x", 1, "🇵🇹…"},
        {"joiners are format characters too", "👩\u200D👧", std::nullopt, "👩 👧"},
        {"at the limit", "abc", 3, "abc"},
        {"invalid UTF-8", std::string("a\xff") + "b", std::nullopt, "a\uFFFDb"},
        {"empty", "", 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntegrationSettings::sanitizedForDisplay(c.text, c.limit), c.expected);
    }
}

TEST(IntegrationSettingsTest, ReadNormalisesTheThemeCategory) {
    using Map = std::map<std::string, core::json::Json>;
    EXPECT_EQ(IntegrationSettings::normalizedForRead(Map{{"popupTheme", "glass"}})["popupTheme"], "glass");
    // Of the values tried, only "dark" is rewritten, to "classic". A null theme stays null, and a
    // setting other than the theme passes through with its number intact.
    EXPECT_EQ(IntegrationSettings::normalizedForRead(Map{{"popupTheme", "dark"}})["popupTheme"], "classic");
    EXPECT_EQ(IntegrationSettings::normalizedForRead(Map{{"popupTheme", nullptr}})["popupTheme"], nullptr);
    EXPECT_EQ(IntegrationSettings::normalizedForRead(Map{{"popupScale", 4}})["popupScale"], 4);
}

TEST(IntegrationSettingsTest, SideEffectsFollowTheWrittenNames) {
    struct Recorder final : app::IntegrationSideEffects {
        // std::to_string promotes the bool to int, so the log holds "0" or "1", not "false" or
        // "true".
        void enabledStateChanged(bool value) override { calls.push_back("enabled " + std::to_string(value)); }
        void menuBarVisibilityChanged(bool value) override { calls.push_back("menu " + std::to_string(value)); }
        void startAtLoginChanged(bool value) override { calls.push_back("login " + std::to_string(value)); }
        void aiStateChanged() override { calls.push_back("ai"); }
        std::vector<std::string> calls;
    };
    core::DefaultSettingsStore store(std::make_shared<core::InMemorySettingsBackend>());
    store.set(K::isAppEnabled(), false);
    store.set(K::startAtLogin(), true);
    Recorder recorder;
    IntegrationSettings::postSideEffects({"popupScale"}, store, recorder);
    EXPECT_TRUE(recorder.calls.empty());
    // The names go in reversed to show that the calls follow a fixed order, not the order of the
    // argument. The values come from the store: false and true as set above, and for
    // showMenuBarIcon, which was never set, its default of true.
    IntegrationSettings::postSideEffects({"aiEnabled", "startAtLogin", "showMenuBarIcon", "isAppEnabled"}, store,
                                         recorder);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"enabled 0", "menu 1", "login 1", "ai"}));
}

TEST(IntegrationSettingsTest, ResetAppearanceTouchesOnlyThePopupSettings) {
    core::DefaultSettingsStore store(std::make_shared<core::InMemorySettingsBackend>());
    store.set(K::popupTheme(), "glass");
    store.set(K::popupAlignment(), "right");
    store.set(K::popupScale(), 5);
    // Set as a control: it lies outside the appearance group, so the reset must leave it false.
    store.set(K::isAppEnabled(), false);
    IntegrationSettings::resetAppearance(store);
    EXPECT_EQ(store.get(K::popupTheme()), "classic");
    EXPECT_EQ(store.get(K::popupThemeColor()), "system");
    EXPECT_EQ(store.get(K::popupAlignment()), "left");
    EXPECT_EQ(store.get(K::popupVerticalPosition()), "auto");
    EXPECT_EQ(store.get(K::popupScale()), 3);
    EXPECT_EQ(store.get(K::popupBarWidth()), 3);
    EXPECT_FALSE(store.get(K::isAppEnabled()));
}

TEST(AppSettingsCatalogTest, HotkeysFollowTheFixedNamesThenTheActions) {
    EXPECT_EQ(app::AppSettingsCatalog::hotkeyKeys({}).size(), 10u);
    // Ten fixed names come first and each action id adds one more without merging duplicates, so
    // two equal ids give 10 + 2 = 12 keys, with the actions at indexes 10 and 11.
    const auto keys = app::AppSettingsCatalog::hotkeyKeys({"a", "a"});
    ASSERT_EQ(keys.size(), 12u);
    EXPECT_EQ(keys[0].name, "Hotkey_togglePopup");
    EXPECT_EQ(keys[9].name, "Hotkey_paletteRow9");
    EXPECT_EQ(keys[11].name, "Hotkey_actionHotkey.a");
    EXPECT_EQ(app::AppSettingsCatalog::appKeys().size(), 10u);
}

}  // namespace
