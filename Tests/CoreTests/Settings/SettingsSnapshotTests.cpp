/*
 * Checks snapshots of settings: capturing chosen keys from a store, turning the result into text
 * and back, and applying it to a store. A snapshot holds the JSON envelope of each setting as a
 * string under the setting's name, with metadata in a separate map. The same list of keys steers
 * both directions: capture reads through it, and apply writes only settings found in it. The last
 * test runs the entire path from one store to another.
 */
#include <gtest/gtest.h>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/SettingsSnapshotter.hpp"

using core::AnySettingKey;
using core::SettingKeys;
using core::SettingsSnapshot;
using core::SettingsSnapshotter;

namespace {

class SettingsSnapshotTest : public testing::Test {
  protected:
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    // The half second shows that fractions survive encoding, and 0.5 is exact in binary, so times
    // can be compared for equality.
    const std::chrono::system_clock::time_point now = core::json::fromSecondsSinceReferenceDate(700000000.5);
};

}  // namespace

TEST_F(SettingsSnapshotTest, CaptureTakesValuesAndTheMetadataThatExists) {
    const std::vector<AnySettingKey> keys = {SettingKeys::popupScale().erased(),
                                             AnySettingKey::stringOrBoolKey("hotkey.bar")};
    auto snapshot = SettingsSnapshotter::capture(store, keys, "1.2", now);
    EXPECT_EQ(snapshot.schemaVersion, 1);
    EXPECT_EQ(snapshot.createdAt, now);
    EXPECT_EQ(snapshot.appVersion, "1.2");
    // Settings that were never stored are captured as well: popupScale with its default 3, the
    // untyped key with null. Neither has metadata, so that map stays empty.
    EXPECT_EQ(snapshot.values, (std::map<std::string, std::string>{{"popupScale", R"({"value":3})"},
                                                                   {"hotkey.bar", R"({"value":null})"}}));
    EXPECT_TRUE(snapshot.metadata.empty());

    store.set(SettingKeys::popupScale(), 4);
    store.setRawObject(core::PropertyList(3), "hotkey.bar");  // no JSON form for this key
    snapshot = SettingsSnapshotter::capture(store, keys, "1.2", now);
    // The untyped key is now left out altogether instead of being recorded as null, because
    // applying null would remove the setting.
    EXPECT_EQ(snapshot.values, (std::map<std::string, std::string>{{"popupScale", R"({"value":4})"}}));
    // Only popupScale was written by a typed set; the raw object carries no metadata.
    ASSERT_EQ(snapshot.metadata.size(), 1u);
    EXPECT_EQ(snapshot.metadata.at("popupScale").version, 1);
}

TEST_F(SettingsSnapshotTest, EncodedTextIsIndentedSortedAndReadsBack) {
    store.set(SettingKeys::searchURL(), "https://e.org/?q={query}");
    const auto snapshot = SettingsSnapshotter::capture(
        store, {SettingKeys::searchURL().erased(), SettingKeys::isAppEnabled().erased()}, "2.0", now);
    const auto text = snapshot.encoded();

    // Matches at the start only. It fixes the indentation of two spaces and the time as a plain
    // number of seconds.
    EXPECT_EQ(
        text.rfind("{\n  \"appVersion\": \"2.0\",\n  \"createdAt\": 700000000.5,\n  \"metadata\": {", 0), 0u)
        << text;
    const auto order = {"\"appVersion\"", "\"createdAt\"", "\"metadata\"", "\"schemaVersion\"", "\"values\""};
    // Each member must be found no earlier than the one before it, which shows the sorted order
    // without spelling out the whole text.
    std::size_t last = 0;
    for (const auto* member : order) {
        const auto at = text.find(member);
        ASSERT_NE(at, std::string::npos) << member;
        EXPECT_GE(at, last) << member;
        last = at;
    }
    // The envelope text is itself a JSON string: its quotes and escaped slashes are escaped.
    EXPECT_NE(text.find(R"("action.search.url": "{\"value\":\"https:\\\/\\\/e.org\\\/?q={query}\"}")"),
              std::string::npos)
        << text;

    // Equality covers the time, the values and the metadata that the set above recorded.
    EXPECT_EQ(SettingsSnapshot::decode(text), snapshot);
}

TEST_F(SettingsSnapshotTest, DecodeRequiresEveryMember) {
    const std::string complete =
        R"({"schemaVersion":1,"createdAt":1.5,"appVersion":"1","values":{},"metadata":{}})";
    // Shows that the text the rejected ones are derived from is itself accepted, so each refusal
    // is due to its own change.
    EXPECT_NO_THROW(SettingsSnapshot::decode(complete));
    // Apart from the last, each text differs from the complete one in a single point. The first
    // five lack one member each. The others hold a value that is not a string, metadata with
    // nothing but a version, a time too large for the clock's range, and a time given as text.
    const char* rejected[] = {
        R"({"createdAt":1.5,"appVersion":"1","values":{},"metadata":{}})",
        R"({"schemaVersion":1,"appVersion":"1","values":{},"metadata":{}})",
        R"({"schemaVersion":1,"createdAt":1.5,"values":{},"metadata":{}})",
        R"({"schemaVersion":1,"createdAt":1.5,"appVersion":"1","metadata":{}})",
        R"({"schemaVersion":1,"createdAt":1.5,"appVersion":"1","values":{}})",
        R"({"schemaVersion":1,"createdAt":1.5,"appVersion":"1","values":{"a":1},"metadata":{}})",
        R"({"schemaVersion":1,"createdAt":1.5,"appVersion":"1","values":{},"metadata":{"a":{"version":1}}})",
        R"({"schemaVersion":1,"createdAt":1e300,"appVersion":"1","values":{},"metadata":{}})",
        R"({"schemaVersion":1,"createdAt":"now","appVersion":"1","values":{},"metadata":{}})",
        "not json",
    };
    for (const auto* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SettingsSnapshot::decode(text), core::Error);
    }
}

TEST_F(SettingsSnapshotTest, ApplyReportsWrittenAndSkippedSettings) {
    const std::vector<AnySettingKey> keys = {SettingKeys::isAppEnabled().erased(),
                                             SettingKeys::popupScale().erased(),
                                             SettingKeys::popupTheme().erased()};
    SettingsSnapshot snapshot;
    snapshot.schemaVersion = 7;  // not consulted
    // Covers the three possible outcomes: zeta and alpha are not among the keys, isAppEnabled is
    // known but has a value of the wrong type, and the other two can be written.
    snapshot.values = {{"zeta", R"({"value":1})"},
                       {"isAppEnabled", R"({"value":"yes"})"},
                       {"popupScale", R"({"value":5})"},
                       {"popupTheme", R"({"value":"glass"})"},
                       {"alpha", R"({"value":1})"}};

    const auto result = SettingsSnapshotter::apply(snapshot, store, keys);
    // Unknown names and refused values end up in one list, sorted by name. One bad entry does not
    // stop the rest: popupTheme is still written after isAppEnabled fails.
    EXPECT_EQ(result, (core::SettingsApplyResult{2, {"alpha", "isAppEnabled", "zeta"}}));
    // The refused text leaves the default true in force, and the missing metadata confirms that
    // nothing was stored.
    EXPECT_TRUE(store.get(SettingKeys::isAppEnabled()));
    EXPECT_EQ(store.metadata(SettingKeys::isAppEnabled()), std::nullopt);
    EXPECT_EQ(store.get(SettingKeys::popupScale()), 5);
    EXPECT_EQ(store.get(SettingKeys::popupTheme()), "glass");
    // The snapshot brought no metadata, so this was recorded by the write itself.
    EXPECT_TRUE(store.metadata(SettingKeys::popupTheme()));

    SettingsSnapshot unknownOnly;
    unknownOnly.values = {{"zeta", "{}"}, {"alpha", "{}"}};
    // With no known name, nothing is written and both names are reported.
    EXPECT_EQ(SettingsSnapshotter::apply(unknownOnly, store, keys),
              (core::SettingsApplyResult{0, {"alpha", "zeta"}}));
}

TEST_F(SettingsSnapshotTest, CaptureThenApplyRestoresAnotherStore) {
    // The four settings take different routes through JSON: a set as an array, bytes as Base64, a
    // double as a number, and a raw string through the untyped key.
    store.set(SettingKeys::disabledPackages(), {"p1", "p2"});
    store.set(SettingKeys::customActions(), core::Data{R"({"schemaVersion":1,"payload":[]})"});
    store.set(SettingKeys::mouseHoldDuration(), 0.45);
    store.setRawObject(core::PropertyList("ctrl+k"), "hotkey.bar");
    const std::vector<AnySettingKey> keys = {
        SettingKeys::disabledPackages().erased(), SettingKeys::customActions().erased(),
        SettingKeys::mouseHoldDuration().erased(), AnySettingKey::stringOrBoolKey("hotkey.bar")};

    // Goes through the encoded text and back, so a loss in either step would show in the target
    // store.
    const auto snapshot =
        SettingsSnapshot::decode(SettingsSnapshotter::capture(store, keys, "1", now).encoded());
    core::DefaultSettingsStore target(std::make_shared<core::InMemorySettingsBackend>());
    // The untyped key counts as written like the others.
    EXPECT_EQ(SettingsSnapshotter::apply(snapshot, target, keys), (core::SettingsApplyResult{4, {}}));

    EXPECT_EQ(target.get(SettingKeys::disabledPackages()), (std::set<std::string>{"p1", "p2"}));
    EXPECT_EQ(target.get(SettingKeys::customActions()), store.get(SettingKeys::customActions()));
    // Compared without tolerance: the number's text must carry enough digits to give back the same
    // double.
    EXPECT_EQ(target.get(SettingKeys::mouseHoldDuration()), 0.45);
    EXPECT_EQ(target.rawObject("hotkey.bar"), core::PropertyList("ctrl+k"));
}
