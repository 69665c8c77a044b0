/*
 * Pins how the store turns loosely typed stored values into typed settings, and what a typed write
 * leaves behind. Most read tests plant a value with setRawObject and read it back through a typed
 * key, where a value of the wrong kind shows up as the key's fallback. Write tests go the other
 * way: they call set, then look at the shared in-memory backend, the metadata blob kept beside the
 * settings, and the publisher. Holding the backend directly lets a test see the stored form
 * without the store's conversions in between.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"

using core::Data;
using core::PropertyList;
using core::SettingKeys;

namespace {

class SettingsStoreTest : public testing::Test {
  protected:
    // Must stay declared before the store: members initialise in declaration order, and the
    // store's initialiser copies this pointer.
    std::shared_ptr<core::InMemorySettingsBackend> backend =
        std::make_shared<core::InMemorySettingsBackend>();
    core::DefaultSettingsStore store{backend};
};

// Elements convert to PropertyList one by one, so a call may mix kinds on purpose, as
// strings({"a", 1}) does.
PropertyList strings(std::initializer_list<PropertyList> elements) {
    return PropertyList(PropertyList::Array(elements));
}

}  // namespace

TEST_F(SettingsStoreTest, BooleanReadsFollowTheBridgingRules) {
    // "isAppEnabled" defaults to true, so a false result proves a conversion happened.
    struct Case {
        const char* name;
        // An empty optional removes the key, which also clears what the row before it left there.
        std::optional<PropertyList> stored;
        bool expected;
    };
    // Only a Boolean or a number equal to exactly 0 or 1 counts. 2 and 0.5 therefore give the
    // default instead of being treated as "not zero", and text is not parsed at all.
    const Case cases[] = {
        {"nothing stored", std::nullopt, true},
        {"Boolean false", PropertyList(false), false},
        {"string false is no Boolean", PropertyList("false"), true},
        {"string 0 is no Boolean", PropertyList("0"), true},
        {"integer 0", PropertyList(0), false},
        {"integer 1", PropertyList(1), true},
        {"integer 2 is no Boolean", PropertyList(2), true},
        {"double 0.0", PropertyList(0.0), false},
        {"double 0.5 is no Boolean", PropertyList(0.5), true},
        {"array", strings({"false"}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.setRawObject(c.stored, "isAppEnabled");
        EXPECT_EQ(store.get(SettingKeys::isAppEnabled()), c.expected);
    }
}

TEST_F(SettingsStoreTest, NumberReadsConvertOnlyWhenExact) {
    struct Case {
        const char* name;
        PropertyList stored;
        std::int64_t integer;  // "popupScale", default 3
        double number;         // "mouseHoldDuration", default 0.3
    };
    // Each row is read both as an integer and as a double, and the two can differ. 1e19 is above
    // the 64-bit maximum of about 9.22e18, so the integer read gives its default 3 while the
    // double read succeeds. 9007199254740993 is 2^53 + 1, which a double would round to a
    // neighbour, so there the double read gives 0.3.
    const Case cases[] = {
        {"integer", PropertyList(5), 5, 5.0},
        {"whole double", PropertyList(7.0), 7, 7.0},
        {"fractional double", PropertyList(3.5), 3, 3.5},
        {"Boolean", PropertyList(true), 1, 1.0},
        {"numeric string", PropertyList("5"), 3, 0.3},
        {"double beyond 64 bits", PropertyList(1e19), 3, 1e19},
        {"integer a double cannot hold", PropertyList(std::int64_t{9007199254740993}), 9007199254740993, 0.3},
        {"data", PropertyList(Data{"5"}), 3, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.setRawObject(c.stored, "popupScale");
        store.setRawObject(c.stored, "mouseHoldDuration");
        EXPECT_EQ(store.get(SettingKeys::popupScale()), c.integer);
        // Compared without a tolerance, so a value rounded to a neighbouring double would fail.
        EXPECT_EQ(store.get(SettingKeys::mouseHoldDuration()), c.number);
    }
}

TEST_F(SettingsStoreTest, CollectionsOfTheWrongShapeReadAsTheirFallback) {
    store.setRawObject(PropertyList("a"), "disabledPackages");
    EXPECT_TRUE(store.get(SettingKeys::disabledPackages()).empty());
    // One element of the wrong kind voids the whole array: the result is empty, not {"a"}.
    store.setRawObject(strings({"a", 1}), "disabledPackages");
    EXPECT_TRUE(store.get(SettingKeys::disabledPackages()).empty());
    store.setRawObject(strings({"b", "a", "b"}), "disabledPackages");
    EXPECT_EQ(store.get(SettingKeys::disabledPackages()), (std::set<std::string>{"a", "b"}));

    // Unlike the set above, a list setting keeps the stored order.
    store.setRawObject(strings({"b", "a"}), "action.order");
    EXPECT_EQ(store.get(SettingKeys::actionOrder()), (std::vector<std::string>{"b", "a"}));

    // Map values follow the same exactness rule as single numbers: 3.0 becomes 3 and true becomes
    // 1, but the 3.5 below empties the whole map.
    store.setRawObject(PropertyList(PropertyList::Dictionary{{"x", 3.0}, {"y", true}}), "actionUsageRecency");
    EXPECT_EQ(store.get(SettingKeys::actionUsageRecency()), (core::IntegerMap{{"x", 3}, {"y", 1}}));
    store.setRawObject(PropertyList(PropertyList::Dictionary{{"x", 3.5}}), "actionUsageRecency");
    EXPECT_TRUE(store.get(SettingKeys::actionUsageRecency()).empty());

    // "h" holds a string where a list belongs, and that drops the well-formed "g" entry as well.
    store.setRawObject(PropertyList(PropertyList::Dictionary{{"g", strings({"a"})}, {"h", "b"}}),
                       "extensionGroupMemberOrder");
    EXPECT_TRUE(store.get(SettingKeys::extensionGroupMemberOrder()).empty());

    // Text is not accepted as data even when the characters match; this key then reads as nullopt.
    store.setRawObject(PropertyList("blob"), "customActions");
    EXPECT_EQ(store.get(SettingKeys::customActions()), std::nullopt);
    store.setRawObject(PropertyList(Data{"blob"}), "customActions");
    EXPECT_EQ(store.get(SettingKeys::customActions()), Data{"blob"});

    // A set key ignores its default: a mistyped value reads empty even when the default is not.
    const core::SettingKey<std::set<std::string>> withDefault("disabledPackages", {"kept"});
    store.setRawObject(PropertyList(1), "disabledPackages");
    EXPECT_TRUE(store.get(withDefault).empty());
}

TEST_F(SettingsStoreTest, SetStoresTheValueAndRecordsMetadata) {
    EXPECT_EQ(store.get(SettingKeys::popupScale()), 3);
    // Checked after a read, so it also shows that reading a default records no metadata.
    EXPECT_EQ(store.metadata(SettingKeys::popupScale()), std::nullopt);

    // Brackets the write between two clock readings, since the exact time the store records can't
    // be known here.
    const auto before = std::chrono::system_clock::now();
    store.set(SettingKeys::popupScale(), 5);
    const auto after = std::chrono::system_clock::now();

    EXPECT_EQ(store.get(SettingKeys::popupScale()), 5);
    EXPECT_EQ(backend->object("popupScale"), PropertyList(5));
    const auto metadata = store.metadata(SettingKeys::popupScale());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->version, 1);
    // The entry is stored as seconds in a double, so allow for its rounding.
    EXPECT_GE(metadata->lastModified, before - std::chrono::milliseconds(1));
    EXPECT_LE(metadata->lastModified, after + std::chrono::milliseconds(1));

    // Metadata for the settings shares one JSON object under a single storage key, with setting
    // names as its members.
    const auto entry = backend->data(core::SettingMetadata::storageKey);
    ASSERT_TRUE(entry);
    const auto parsed = core::json::parse(entry->bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at("popupScale").at("version"), 1);
    EXPECT_TRUE(parsed->at("popupScale").at("lastModified").is_number());

    // Same name and default as the standard key, but version 4. Metadata is looked up by name, so
    // the standard key then reports 4.
    const core::SettingKey<std::int64_t> versioned("popupScale", 3, 4);
    store.set(versioned, 6);
    EXPECT_EQ(store.metadata(SettingKeys::popupScale())->version, 4);
}

TEST_F(SettingsStoreTest, SetWritesSetsAsArraysAndRemovesAbsentData) {
    store.set(SettingKeys::disabledPackages(), {"b", "a"});
    // The array's element order is not part of the contract, so the comparison goes through a set.
    const auto stored = backend->stringArray("disabledPackages");
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::set<std::string>(stored->begin(), stored->end()), (std::set<std::string>{"a", "b"}));

    store.set(SettingKeys::customActions(), Data{"{}"});
    EXPECT_EQ(backend->data("customActions"), Data{"{}"});
    // Writing nullopt deletes the stored entry instead of storing a placeholder, yet the setting
    // still has metadata afterwards.
    store.set(SettingKeys::customActions(), std::nullopt);
    EXPECT_EQ(backend->object("customActions"), std::nullopt);
    EXPECT_TRUE(store.metadata(SettingKeys::customActions()));
}

TEST_F(SettingsStoreTest, DamagedMetadataIsReplacedOnTheNextSet) {
    // Three kinds of damage: bytes that don't parse, valid JSON whose version is a string instead
    // of a number, and a value that isn't data at all.
    const std::optional<PropertyList> damaged[] = {
        PropertyList(Data{"not json"}),
        PropertyList(Data{R"({"isAppEnabled":{"version":"1","lastModified":0}})"}),
        PropertyList("a string, not a blob"),
    };
    for (const auto& entry : damaged) {
        store.setRawObject(entry, core::SettingMetadata::storageKey);
        EXPECT_EQ(store.metadata(SettingKeys::isAppEnabled()), std::nullopt);
        // Writes a different key from the one in the damaged entry, so a size of 1 below proves
        // that the old isAppEnabled member was dropped and not carried over.
        store.set(SettingKeys::popupScale(), 4);
        const auto parsed = core::json::parse(backend->data(core::SettingMetadata::storageKey)->bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->size(), 1u);
        EXPECT_TRUE(parsed->contains("popupScale"));
    }
}

TEST_F(SettingsStoreTest, RawAccessBypassesMetadataAndPublication) {
    int emissions = 0;
    // Subscribed before the raw writes, so a notification from either of them would be counted.
    auto subscription = store.publisher(SettingKeys::isAppEnabled()).subscribe([&](bool) { ++emissions; });

    store.setRawObject(PropertyList(false), "isAppEnabled");
    EXPECT_EQ(store.rawObject("isAppEnabled"), PropertyList(false));
    store.setRawObject(std::nullopt, "isAppEnabled");
    EXPECT_EQ(store.rawObject("isAppEnabled"), std::nullopt);
    EXPECT_EQ(backend->object("isAppEnabled"), std::nullopt);

    EXPECT_EQ(emissions, 0);
    EXPECT_EQ(store.metadata(SettingKeys::isAppEnabled()), std::nullopt);
}

TEST_F(SettingsStoreTest, PublisherEmitsOncePerSetOfItsKey) {
    std::vector<bool> received;
    auto subscription =
        store.publisher(SettingKeys::isAppEnabled()).subscribe([&](bool v) { received.push_back(v); });
    // Subscribing does not replay the current value.
    EXPECT_TRUE(received.empty());

    store.set(SettingKeys::isAppEnabled(), false);
    // Setting an equal value again still emits; the isAIEnabled write after it must not reach this
    // subscriber.
    store.set(SettingKeys::isAppEnabled(), false);
    store.set(SettingKeys::isAIEnabled(), false);
    EXPECT_EQ(received, (std::vector<bool>{false, false}));

    subscription.cancel();
    store.set(SettingKeys::isAppEnabled(), true);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(SettingsStoreTest, SubscriberSeesTheWrittenStateAndMayWriteAgain) {
    std::optional<core::SettingMetadata> seenMetadata;
    // Runs inside set, once the value and its metadata are written. The nested set takes the
    // store's lock again on the same thread, so that lock has to be re-entrant. With a scale of 4
    // it stores a width of 8.
    auto subscription = store.publisher(SettingKeys::popupScale()).subscribe([&](std::int64_t scale) {
        seenMetadata = store.metadata(SettingKeys::popupScale());
        store.set(SettingKeys::popupBarWidth(), scale * 2);  // same thread, lock already held
    });

    // A second thread writing meanwhile must wait for the lock, not interleave or deadlock.
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) store.set(SettingKeys::isAppEnabled(), i % 2 == 0);
    });
    store.set(SettingKeys::popupScale(), 4);
    // Joined before the checks, so both threads' writes are complete when they are read.
    other.join();

    EXPECT_TRUE(seenMetadata);
    EXPECT_EQ(store.get(SettingKeys::popupBarWidth()), 8);
    EXPECT_TRUE(store.metadata(SettingKeys::popupBarWidth()));
    EXPECT_TRUE(store.metadata(SettingKeys::isAppEnabled()));
}

TEST_F(SettingsStoreTest, AStoredValueOfAnotherKindIsWarnedAboutOncePerValue) {
    const testsupport::ScopedLogRecording log;
    // Filters by level, so entries logged at other levels don't affect the counts.
    const auto warnings = [&] {
        std::vector<std::string> found;
        for (const auto& entry : log->entries()) {
            if (entry.level == core::LogLevel::warning) found.push_back(entry.message);
        }
        return found;
    };
    // What `--dump-settings` prints, copied into the file: the quoted envelope, not the number.
    store.setRawObject(PropertyList("{\"value\":4}"), "popupScale");
    EXPECT_EQ(store.get(SettingKeys::popupScale()), 3);
    // The second read of the same wrong value must add no warning.
    EXPECT_EQ(store.get(SettingKeys::popupScale()), 3);
    ASSERT_EQ(warnings().size(), 1u);
    // The message masks the stored value as <private>, and its sample line uses the key's own
    // default, 3.
    EXPECT_EQ(warnings()[0],
              "The settings file gives popupScale the value <private>, which is not of the setting's kind: its "
              "default is used. Write the plain value, as in {\"popupScale\":3}");

    // Another wrong value is told again; a right one, or one that reads as the default, is not.
    store.setRawObject(PropertyList("4"), "popupScale");
    EXPECT_EQ(store.get(SettingKeys::popupScale()), 3);
    store.setRawObject(PropertyList(3), "popupScale");
    EXPECT_EQ(store.get(SettingKeys::popupScale()), 3);
    store.setRawObject(PropertyList(4), "popupScale");
    EXPECT_EQ(store.get(SettingKeys::popupScale()), 4);
    store.setRawObject(PropertyList("yes"), "isAppEnabled");
    EXPECT_TRUE(store.get(SettingKeys::isAppEnabled()));
    // Three in total: the envelope, the string "4" and the string "yes". The numbers 3 and 4 add
    // none.
    EXPECT_EQ(warnings().size(), 3u);
}
