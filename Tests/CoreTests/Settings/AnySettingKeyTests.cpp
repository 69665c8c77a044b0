/*
 * Checks the type-erased form of setting keys, which reads and writes a setting as JSON text of
 * the form {"value":...} through whatever store it is given. Keys made from typed settings decode
 * strictly and go through the typed path, which also records metadata. Keys made with
 * stringOrBoolKey work on the raw stored object instead, so they leave no metadata and notify no
 * typed subscriber. A refused write has to leave the store as it was.
 */
#include <gtest/gtest.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"

using core::AnySettingKey;
using core::Data;
using core::PropertyList;
using core::SettingKeys;

namespace {

class AnySettingKeyTest : public testing::Test {
  protected:
    // Each test gets a new fixture object from GoogleTest, so nothing stored by one test is
    // visible to another.
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
};

}  // namespace

TEST_F(AnySettingKeyTest, ReadsTheEnvelopeOfTheCurrentValue) {
    // These three bytes are chosen for their Base64 form, YWI/, whose slash must then come out
    // escaped, as the expected text for actionGroups shows.
    store.set(SettingKeys::actionGroups(), Data{"ab?"});
    store.set(SettingKeys::actionUsageRecency(), {{"builtin.copy", 2}});
    // The members are stored out of alphabetical order to show that the list keeps its order.
    store.set(SettingKeys::extensionGroupMemberOrder(), {{"g", {"b", "a"}}});
    struct Case {
        AnySettingKey key;
        const char* expected;
    };
    // Apart from the three settings stored above, the rows show defaults: reading a setting that
    // was never written still gives an envelope, and an optional setting without a value gives
    // null.
    const Case cases[] = {
        {SettingKeys::mouseHoldDuration().erased(), R"({"value":0.3})"},
        {SettingKeys::pauseUntilTimestamp().erased(), R"({"value":0})"},
        {SettingKeys::popupScale().erased(), R"({"value":3})"},
        {SettingKeys::isAIEnabled().erased(), R"({"value":true})"},
        {SettingKeys::popupAlignment().erased(), R"({"value":"left"})"},
        {SettingKeys::searchURL().erased(), R"({"value":"https:\/\/www.google.com\/search?q={query}"})"},
        {SettingKeys::customActions().erased(), R"({"value":null})"},
        {SettingKeys::actionGroups().erased(), R"({"value":"YWI\/"})"},
        {SettingKeys::disabledPackages().erased(), R"({"value":[]})"},
        {SettingKeys::actionUsageRecency().erased(), R"({"value":{"builtin.copy":2}})"},
        {SettingKeys::extensionGroupMemberOrder().erased(), R"({"value":{"g":["b","a"]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.name);
        EXPECT_EQ(c.key.readJSON(store), c.expected);
        EXPECT_EQ(c.key.schemaVersion, 1);
    }

    // JSON has no form for a non-finite number.
    store.set(SettingKeys::mouseHoldDuration(), std::numeric_limits<double>::infinity());
    // The result is no text at all, which differs from an envelope holding null: null stands for
    // an absent value, nothing for a value that cannot be expressed.
    EXPECT_EQ(SettingKeys::mouseHoldDuration().erased().readJSON(store), std::nullopt);
}

TEST_F(AnySettingKeyTest, WritesDecodeStrictlyAndLeaveTheStoreAloneOnFailure) {
    struct Case {
        const char* name;
        AnySettingKey key;
        std::string text;
        std::optional<std::string> readBack;  // nothing: the write must fail
    };
    // Numbers convert only when nothing is lost: 4.0 is taken as the integer 4 and 1 as a double,
    // but 3.5 is refused for an integer and 0 is never read as false. The Base64 text e30=
    // decodes, while e30 is refused because its padding is missing.
    const Case cases[] = {
        {"Boolean", SettingKeys::isAppEnabled().erased(), R"({"value":false})", R"({"value":false})"},
        {"string for a Boolean", SettingKeys::isAppEnabled().erased(), R"({"value":"yes"})", std::nullopt},
        {"number for a Boolean", SettingKeys::isAppEnabled().erased(), R"({"value":0})", std::nullopt},
        {"empty object", SettingKeys::isAppEnabled().erased(), "{}", std::nullopt},
        {"null for a Boolean", SettingKeys::isAppEnabled().erased(), R"({"value":null})", std::nullopt},
        {"not JSON", SettingKeys::isAppEnabled().erased(), "value: false", std::nullopt},
        {"not an object", SettingKeys::isAppEnabled().erased(), "[false]", std::nullopt},
        {"invalid UTF-8", SettingKeys::popupTheme().erased(), "{\"value\":\"\xff\"}", std::nullopt},
        {"whole double for an integer", SettingKeys::popupScale().erased(), R"({"value":4.0})",
         R"({"value":4})"},
        {"fraction for an integer", SettingKeys::popupScale().erased(), R"({"value":3.5})", std::nullopt},
        {"integer for a double", SettingKeys::mouseHoldDuration().erased(), R"({"value":1})",
         R"({"value":1})"},
        {"number for a string", SettingKeys::popupTheme().erased(), R"({"value":1})", std::nullopt},
        {"escaped slashes", SettingKeys::searchURL().erased(), R"({"value":"https:\/\/e.org\/?q={query}"})",
         R"({"value":"https:\/\/e.org\/?q={query}"})"},
        {"duplicates in a set", SettingKeys::disabledPackages().erased(), R"({"value":["a","a","b"]})",
         R"({"value":["a","b"]})"},
        {"number in a list", SettingKeys::actionOrder().erased(), R"({"value":["a",1]})", std::nullopt},
        {"fraction in an integer map", SettingKeys::actionUsageRecency().erased(), R"({"value":{"a":1.5}})",
         std::nullopt},
        {"Base64 data", SettingKeys::customActions().erased(), R"({"value":"e30="})", R"({"value":"e30="})"},
        {"invalid Base64", SettingKeys::customActions().erased(), R"({"value":"e30"})", std::nullopt},
        {"extra members are ignored", SettingKeys::popupScale().erased(), R"({"value":2,"other":1})",
         R"({"value":2})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own keeps each case independent; with a shared one, metadata from an
        // earlier successful write would break the checks for a later refused write.
        core::DefaultSettingsStore fresh(std::make_shared<core::InMemorySettingsBackend>());
        // Nothing is stored yet, so this is the envelope of the default.
        const auto before = c.key.readJSON(fresh);
        EXPECT_EQ(c.key.writeJSON(c.text, fresh), c.readBack.has_value());
        if (c.readBack) {
            EXPECT_EQ(c.key.readJSON(fresh), *c.readBack);
            EXPECT_TRUE(c.key.readMetadata(fresh));
        } else {
            // An equal envelope alone proves little, since writing the default would look the
            // same. The missing metadata and raw object show that nothing was written.
            EXPECT_EQ(c.key.readJSON(fresh), before);
            EXPECT_EQ(c.key.readMetadata(fresh), std::nullopt);
            EXPECT_EQ(fresh.rawObject(c.key.name), std::nullopt);
        }
    }
}

TEST_F(AnySettingKeyTest, WritingNullDataRemovesTheSetting) {
    const auto key = SettingKeys::customActions().erased();
    store.set(SettingKeys::customActions(), Data{"x"});
    // Null is a proper value here because the setting is optional. The Boolean cases above refuse
    // the same text.
    EXPECT_TRUE(key.writeJSON(R"({"value":null})", store));
    EXPECT_EQ(store.rawObject("customActions"), std::nullopt);
}

TEST_F(AnySettingKeyTest, StringOrBoolKeyReadsTheUntypedObject) {
    const auto key = AnySettingKey::stringOrBoolKey("hotkey.bar");
    EXPECT_EQ(key.name, "hotkey.bar");
    EXPECT_EQ(key.schemaVersion, 1);
    struct Case {
        const char* name;
        std::optional<PropertyList> stored;
        std::optional<std::string> expected;
    };
    // Only strings and Booleans have a form here, with one conversion: the integer 0 reads as
    // false, while 3 gives no text. A string that is not valid UTF-8 reads as null, just like a
    // missing object.
    const Case cases[] = {
        {"nothing", std::nullopt, R"({"value":null})"},
        {"true", PropertyList(true), R"({"value":true})"},
        {"integer 0 converts to a Boolean", PropertyList(0), R"({"value":false})"},
        {"string with a quote", PropertyList(R"(ctrl+"k")"), R"({"value":"ctrl+\"k\""})"},
        {"string with a slash", PropertyList("a/b"), R"({"value":"a\/b"})"},
        {"invalid UTF-8 string", PropertyList("\xff"), R"({"value":null})"},
        {"other number", PropertyList(3), std::nullopt},
        {"array", PropertyList(PropertyList::Array{PropertyList("a")}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the object of the one before; an empty optional removes it.
        store.setRawObject(c.stored, key.name);
        EXPECT_EQ(key.readJSON(store), c.expected);
        EXPECT_EQ(key.readMetadata(store), std::nullopt);
    }
}

TEST_F(AnySettingKeyTest, StringOrBoolKeyWritesRawObjectsOnly) {
    const auto key = AnySettingKey::stringOrBoolKey("hotkey.bar");
    int emissions = 0;
    // Subscribes to a typed key of the same name, to find out whether writes through the untyped
    // key reach typed subscribers.
    auto subscription =
        store.publisher(core::SettingKey<std::string>("hotkey.bar", "")).subscribe([&](auto&) {
            ++emissions;
        });

    EXPECT_TRUE(key.writeJSON(R"({"value":"alt+space"})", store));
    EXPECT_EQ(store.rawObject(key.name), PropertyList("alt+space"));
    EXPECT_TRUE(key.writeJSON(R"({"value":false})", store));
    EXPECT_EQ(store.rawObject(key.name), PropertyList(false));

    // The object must still be the false written just before, after each refusal. A bare null and
    // an object without the value member are both refused; only null inside the envelope removes
    // the setting.
    for (const char* rejected : {R"({"value":3})", R"({"value":[]})", "{}", "null", "nonsense"}) {
        SCOPED_TRACE(rejected);
        EXPECT_FALSE(key.writeJSON(rejected, store));
        EXPECT_EQ(store.rawObject(key.name), PropertyList(false));
    }

    EXPECT_TRUE(key.writeJSON(R"({"value":null})", store));
    EXPECT_EQ(store.rawObject(key.name), std::nullopt);
    // Three writes were accepted and none was announced. The zero also shows that subscribing does
    // not deliver the current value.
    EXPECT_EQ(emissions, 0);
    EXPECT_EQ(key.readMetadata(store), std::nullopt);
}
