/*
 * Checks that a value the typed key cannot read is copied to the key's name plus ".bak" before a
 * new value replaces it, so that the old content survives. The first test calls
 * StoredValueBackup::set directly; the second reaches the same behaviour through
 * ActionCustomizationManager, whose changes rewrite its stored map.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/Settings/StoredValueBackup.hpp"

using core::Data;
using core::PropertyList;
using core::SettingKeys;
using core::StoredValueBackup;

namespace {

class StoredValueBackupTest : public testing::Test {
  protected:
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
};

}  // namespace

TEST_F(StoredValueBackupTest, OnlyUnreadableValuesAreCopied) {
    struct Case {
        const char* name;
        std::optional<PropertyList> stored;
        bool copied;
    };
    // An empty list is readable, so it is not copied. A single non-string element makes the whole
    // list unreadable, and then the original is kept in full, including its good ids.
    const Case cases[] = {
        {"nothing stored", std::nullopt, false},
        {"a list of ids", PropertyList(PropertyList::Array{"a", "b"}), false},
        {"an empty list", PropertyList(PropertyList::Array{}), false},
        {"a list with a number in it", PropertyList(PropertyList::Array{"a", 1}), true},
        {"a single id", PropertyList("a"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy left by the previous row, which would otherwise show up in rows that
        // expect none.
        store.setRawObject(std::nullopt, "action.order.bak");
        store.setRawObject(c.stored, "action.order");
        StoredValueBackup::set(store, SettingKeys::actionOrder(), {"new"});
        EXPECT_EQ(store.rawObject("action.order.bak"), c.copied ? c.stored : std::nullopt);
        EXPECT_EQ(store.get(SettingKeys::actionOrder()), std::vector<std::string>{"new"});
    }
}

TEST_F(StoredValueBackupTest, AnUndecodableOverrideMapIsKeptAside) {
    // Regression: overrides that no longer decoded read as none, and the next change wiped them.
    const PropertyList damaged(Data{R"({"schemaVersion":1,"payload":{"a":{"customTitle":7}}})"});
    store.setRawObject(damaged, "action.customizations");
    core::ActionCustomizationManager customizations(store, "/nonexistent/custom-icons");
    EXPECT_FALSE(customizations.override("a"));

    // This first change finds the damaged map, copies it aside and writes a readable one. The
    // second change finds that readable map and must leave the copy alone.
    customizations.setOverride("b", std::string("Mine"), std::nullopt, std::nullopt);
    EXPECT_EQ(store.rawObject("action.customizations.bak"), damaged);
    customizations.setOverride("c", std::string("Also"), std::nullopt, std::nullopt);
    EXPECT_EQ(store.rawObject("action.customizations.bak"), damaged)
        << "a readable map is not copied over it";
}
