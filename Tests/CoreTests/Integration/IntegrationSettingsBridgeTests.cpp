/*
 * Pins how settings travel between a store and the plain JSON or text used by an integration.
 * Incoming text is first normalised to JSON, then checked against the known keys, the allowed
 * values and the integer ranges; preview reports the outcome and write also stores it. A refused
 * name is listed as skipped while the others still go through. The fixture supplies an in-memory
 * store, a list of keys and one allowed set, and the last test covers the helper functions without
 * a store.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Core/Integration/IntegrationSettingsBridge.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"

namespace core {
namespace {

namespace Bridge = IntegrationSettingsBridge;

class IntegrationSettingsBridgeTest : public testing::Test {
  protected:
    // Each test gets its own fixture object, so nothing written here reaches another test.
    DefaultSettingsStore store_{std::make_shared<InMemorySettingsBackend>()};
    // The order matters: the read test picks popupScale as keys_[3]. Names outside this list count
    // as unknown to write and preview.
    std::vector<AnySettingKey> keys_{
        SettingKeys::popupAlignment().erased(),    SettingKeys::customActions().erased(),
        SettingKeys::isAppEnabled().erased(),      SettingKeys::popupScale().erased(),
        SettingKeys::fileSaveLocation().erased(),  SettingKeys::disabledPackages().erased(),
        SettingKeys::mouseHoldDuration().erased(),
    };
    // Only popupAlignment is held to a set; the other names are limited by what their key can
    // decode.
    Bridge::AllowedValues allowed_{{"popupAlignment", {"left", "center", "right"}}};
};

TEST_F(IntegrationSettingsBridgeTest, ReadGivesPlainValues) {
    // Just this one value is stored, so the other results are defaults. A setting with nothing to
    // show, such as customActions, still appears as null, which is why the size equals the number
    // of keys.
    store_.set(SettingKeys::popupScale(), 5);
    const auto values = Bridge::read(keys_, store_);
    EXPECT_EQ(values.at("popupAlignment"), "left");
    EXPECT_TRUE(values.at("customActions").is_null());
    EXPECT_EQ(values.at("popupScale"), 5);
    EXPECT_EQ(values.at("isAppEnabled"), true);
    EXPECT_EQ(values.at("disabledPackages"), json::Json::array());
    EXPECT_EQ(values.size(), keys_.size());

    // A later key of the same name wins; a key without text is left out.
    AnySettingKey silent{"popupScale", 1, [](SettingsStore&) { return std::nullopt; },
                         [](SettingsStore&, std::string_view) { return false; },
                         [](SettingsStore&) { return std::nullopt; }};
    // A theme key under the name popupScale makes the winner visible: "classic" can only come from
    // this key and 5 only from the real one.
    AnySettingKey shadow = SettingKeys::popupTheme().erased();
    shadow.name = "popupScale";
    EXPECT_EQ(Bridge::read({keys_[3], shadow}, store_).at("popupScale"), "classic");
    // The silent key comes later yet doesn't wipe out the 5 already found under its name.
    EXPECT_EQ(Bridge::read({keys_[3], silent}, store_).at("popupScale"), 5);
    EXPECT_TRUE(Bridge::read({silent}, store_).empty());
}

TEST_F(IntegrationSettingsBridgeTest, WriteChecksNamesAllowedValuesAndTypes) {
    // Each expectation holds the number applied, then the names skipped. Text that is already JSON
    // keeps its type, so "123" stays a number and is refused for a text setting, while "no"
    // becomes a string and is refused for a Boolean. The values sit in a std::map, so skipped
    // names come out sorted.
    const struct {
        const char* name;
        std::map<std::string, std::string> values;
        SettingsApplyResult expected;
    } cases[] = {
        {"allowed bare word", {{"popupAlignment", "center"}}, {1, {}}},
        {"not in the allowed set", {{"popupAlignment", "middle"}}, {0, {"popupAlignment"}}},
        {"allowed values are case-sensitive", {{"popupAlignment", "Center"}}, {0, {"popupAlignment"}}},
        {"already JSON", {{"popupAlignment", "\"right\""}}, {1, {}}},
        {"allowed set needs a string", {{"popupAlignment", "[\"left\"]"}}, {0, {"popupAlignment"}}},
        {"Boolean", {{"isAppEnabled", "false"}}, {1, {}}},
        {"word is no Boolean", {{"isAppEnabled", "no"}}, {0, {"isAppEnabled"}}},
        {"integer", {{"popupScale", "4"}}, {1, {}}},
        {"fraction is no integer", {{"popupScale", "4.5"}}, {0, {"popupScale"}}},
        {"number is no text", {{"fileSaveLocation", "123"}}, {0, {"fileSaveLocation"}}},
        {"text with slashes", {{"fileSaveLocation", "/home/me/out"}}, {1, {}}},
        {"unknown name", {{"nothing", "1"}}, {0, {"nothing"}}},
        {"skips in name order", {{"b", "1"}, {"a", "1"}}, {0, {"a", "b"}}},
        {"mixed",
         {{"popupScale", "x"}, {"mouseHoldDuration", "0.5"}, {"isAppEnabled", "true"}},
         {2, {"popupScale"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps the values of earlier cases out of the result.
        DefaultSettingsStore store(std::make_shared<InMemorySettingsBackend>());
        EXPECT_EQ(Bridge::write(c.values, keys_, store, allowed_), c.expected);
    }

    Bridge::write({{"popupAlignment", "center"}, {"isAppEnabled", "false"}, {"popupScale", "nope"}}, keys_,
                  store_, allowed_);
    EXPECT_EQ(store_.get(SettingKeys::popupAlignment()), "center");
    EXPECT_FALSE(store_.get(SettingKeys::isAppEnabled()));
    // The refused "nope" leaves the default of 3 in place, and the missing metadata below shows
    // that nothing was recorded for it.
    EXPECT_EQ(store_.get(SettingKeys::popupScale()), 3);
    EXPECT_TRUE(store_.metadata(SettingKeys::isAppEnabled()).has_value());
    EXPECT_FALSE(store_.metadata(SettingKeys::popupScale()).has_value());
}

TEST_F(IntegrationSettingsBridgeTest, IntegersOutsideTheirRangeAreRefusedByPreviewAndWrite) {
    // Both ends belong to the range: 1 and 5 pass, 0 and 6 don't.
    const Bridge::IntegerRanges ranges{{"popupScale", {1, 5}}};
    const struct {
        const char* name;
        const char* raw;
        bool accepted;
    } cases[] = {
        {"lowest level", "1", true},
        {"highest level", "5", true},
        {"one below", "0", false},
        {"one above", "6", false},
        {"negative", "-3", false},
        {"past int64", "18446744073709551615", false},
        {"past uint64", "1e30", false},
        {"huge negative", "-9223372036854775808", false},
        {"text of a level", "\"3\"", false},
        {"null", "null", false},
        {"word", "big", false},
    };
    // isInRange, preview and write must agree on every case. The extreme numbers, among them the
    // largest uint64 and the smallest int64, must be refused and not wrap round or get clamped
    // into 1 to 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bridge::isInRange(c.raw, "popupScale", ranges), c.accepted);
        const auto preview = Bridge::preview({{"popupScale", c.raw}}, keys_, allowed_, ranges);
        EXPECT_EQ(preview.changes.size(), c.accepted ? 1u : 0u);
        DefaultSettingsStore store(std::make_shared<InMemorySettingsBackend>());
        const auto result = Bridge::write({{"popupScale", c.raw}}, keys_, store, allowed_, ranges);
        EXPECT_EQ(result.applied, c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_FALSE(store.metadata(SettingKeys::popupScale()).has_value());
        }
    }
    // A name without a range takes what its key decodes.
    EXPECT_TRUE(Bridge::isInRange("-40", "mouseHoldDuration", ranges));
    // Without the ranges argument 9 is applied, so neither the key nor the store enforces the
    // limit; a caller that wants it must pass the ranges.
    EXPECT_EQ(Bridge::write({{"popupScale", "9"}}, keys_, store_, allowed_).applied, 1);
}

TEST_F(IntegrationSettingsBridgeTest, PreviewShowsStoredFormsWithoutWriting) {
    const auto preview = Bridge::preview({{"disabledPackages", R"(["x","x","y"])"},
                                          {"popupAlignment", "center"},
                                          {"popupScale", "\"big\""},
                                          {"fileSaveLocation", "a/b"},
                                          {"zzz", "1"}},
                                         keys_, allowed_);
    ASSERT_EQ(preview.changes.size(), 3u);
    EXPECT_EQ(preview.changes[0].name, "disabledPackages");
    // The order of the remaining packages isn't pinned, so they are compared as a set. The set
    // alone would hide a repeated "x"; the size of 2 shows that the duplicate is gone.
    const auto packages = json::parseOrThrow(preview.changes[0].plainJSON);
    EXPECT_EQ(std::set<std::string>(packages.begin(), packages.end()), (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(packages.size(), 2u);
    // Previewed text is in its stored form, where a slash is escaped: a/b becomes "a\/b" in
    // quotes.
    EXPECT_EQ(preview.changes[1], (Bridge::PreviewedChange{"fileSaveLocation", R"("a\/b")"}));
    EXPECT_EQ(preview.changes[2], (Bridge::PreviewedChange{"popupAlignment", R"("center")"}));
    EXPECT_EQ(preview.skipped, (std::vector<std::string>{"popupScale", "zzz"}));

    EXPECT_TRUE(store_.get(SettingKeys::disabledPackages()).empty());
    // An empty backend shows that preview stored nothing at all; the default read above couldn't
    // tell that by itself.
    EXPECT_TRUE(store_.backend().dictionaryRepresentation().empty());
}

TEST(IntegrationSettingsBridgeValuesTest, NormalisingBoxingAndAllowing) {
    // Text that is one complete JSON value stays as it is; anything else is quoted as a string. So
    // an unclosed object and "1 2", which has something left over after the first value, both
    // become strings.
    const struct {
        const char* raw;
        const char* normalized;
    } normalizing[] = {
        {"", R"("")"},
        {"hello world", R"("hello world")"},
        {"[1,2]", "[1,2]"},
        {"true", "true"},
        {"null", "null"},
        {"3", "3"},
        {R"("left")", R"("left")"},
        {"a/b \"q\"", R"("a\/b \"q\"")"},
        {"{\"a\":1", R"("{\"a\":1")"},
        {"1 2", R"("1 2")"},
    };
    for (const auto& c : normalizing) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Bridge::normalizedJSONValue(c.raw), c.normalized);
    }

    EXPECT_EQ(Bridge::boxJSON("[1,2]"), R"({"value":[1,2]})");
    EXPECT_EQ(Bridge::plainValue(R"({"value":3})"), json::Json(3));
    EXPECT_EQ(Bridge::plainValue(R"({"value":null})"), json::Json());
    // An object without "value" reads as JSON null, whereas text that is no object, no JSON or not
    // valid UTF-8 gives nothing. Callers can thus tell a null setting from an unreadable one.
    EXPECT_EQ(Bridge::plainValue("{}"), json::Json());
    EXPECT_EQ(Bridge::plainValue("[1]"), std::nullopt);
    EXPECT_EQ(Bridge::plainValue("oops"), std::nullopt);
    EXPECT_EQ(Bridge::plainValue("{\"value\":\"\xFF\"}"), std::nullopt);

    const Bridge::AllowedValues allowed{{"mode", {"a b", "1"}}};
    EXPECT_TRUE(Bridge::isAllowed("anything", "other", allowed));
    EXPECT_TRUE(Bridge::isAllowed("a b", "mode", allowed));
    EXPECT_TRUE(Bridge::isAllowed("\"1\"", "mode", allowed));
    // A bare 1 is a JSON number and doesn't match the allowed string "1"; the quoted form above
    // does. A name without a set, like "other", accepts anything.
    EXPECT_FALSE(Bridge::isAllowed("1", "mode", allowed));
    EXPECT_FALSE(Bridge::isAllowed("null", "mode", allowed));
}

}  // namespace
}  // namespace core
