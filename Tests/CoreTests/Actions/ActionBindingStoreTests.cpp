/*
 * Checks how short aliases are tied to action IDs, from the typed text to the saved map. A request
 * is normalised, then cleared if blank, refused if it has bad characters or belongs to another
 * action, and otherwise stored. The tests compare the store's answers with the settings
 * underneath, because both have to agree after each change. Each test gets a fresh in-memory
 * backend.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"

namespace core {
namespace {

class ActionBindingStoreTest : public testing::Test {
  protected:
    // Reads the settings directly, not through the store, so it shows what was really saved. Keys
    // are action IDs and values are aliases.
    StringMap stored() const { return settings.get(SettingKeys::actionAliases()); }

    DefaultSettingsStore settings{std::make_shared<InMemorySettingsBackend>()};
};

TEST_F(ActionBindingStoreTest, AliasesAreNormalisedUniqueAndFound) {
    ActionBindingStore store(settings);
    int published = 0;
    const auto subscription = store.aliases().subscribe([&](const StringMap&) { ++published; });

    // Trimmed and lower-cased before saving, so " Tr " is stored as "tr" and a lookup for "TR"
    // finds it.
    EXPECT_EQ(store.setAlias(" Tr ", "builtin.translate"), AliasSetResult::accepted());
    EXPECT_EQ(stored(), (StringMap{{"builtin.translate", "tr"}}));
    EXPECT_EQ(store.actionID("TR"), "builtin.translate");
    EXPECT_EQ(store.alias("builtin.translate"), "tr");

    EXPECT_EQ(store.setAlias("old", "custom.second"), AliasSetResult::accepted());
    // The refusal names the action that holds the alias, and the second action keeps its earlier
    // "old". Giving an action the alias it already has, as below, is no collision.
    EXPECT_EQ(store.setAlias("tr", "custom.second"), AliasSetResult::collision("builtin.translate"));
    EXPECT_EQ(store.alias("custom.second"), "old");
    EXPECT_EQ(store.setAlias("tr", "builtin.translate"), AliasSetResult::accepted());
    EXPECT_EQ(published, 3);

    for (const auto& query : {"", "  ", "nope"}) EXPECT_FALSE(store.actionID(query)) << query;
    EXPECT_FALSE(store.alias("builtin.copy"));

    // A fresh store reads what was written.
    EXPECT_EQ(ActionBindingStore(settings).actionID("old"), "custom.second");
}

TEST_F(ActionBindingStoreTest, Validation) {
    struct Case {
        const char* alias;
        bool valid;
    };
    // Letters and digits of any script, combining marks and the hyphen are allowed. Spaces,
    // underscores, dots, slashes and the empty string are not.
    const Case cases[] = {
        {"tr", true},      {"to-do", true},   {"café", true},   {"翻译", true},      {"перевод", true},
        {"x2", true},      {"٣", true},       {"a b", false},   {"a_b", false},     {"a.b", false},
        {"", false},       {"a/b", false},    {"e\xCC\x81", true},  // a combining mark
    };
    for (const auto& c : cases) EXPECT_EQ(ActionBindingStore::isValid(c.alias), c.valid) << c.alias;

    ActionBindingStore store(settings);
    EXPECT_EQ(store.setAlias("a b", "x"), AliasSetResult::invalid());
    // Lower-casing does not rescue a bad character: "A_B" becomes "a_b", which is still refused,
    // and nothing is saved.
    EXPECT_EQ(store.setAlias("A_B", "x"), AliasSetResult::invalid());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(ActionBindingStore::normalize("  ÉCOLE\n"), "école");
}

TEST_F(ActionBindingStoreTest, BlankRequestsClear) {
    ActionBindingStore store(settings);
    ASSERT_EQ(store.setAlias("tr", "a"), AliasSetResult::accepted());
    for (const std::optional<std::string>& request : {std::optional<std::string>(), std::optional<std::string>(""),
                                                     std::optional<std::string>(" \n ")}) {
        // Sets the alias again on each pass, since the pass before removed it.
        ASSERT_EQ(store.setAlias("tr", "a"), AliasSetResult::accepted());
        EXPECT_EQ(store.setAlias(request, "a"), AliasSetResult::cleared());
        EXPECT_FALSE(store.alias("a"));
        EXPECT_TRUE(stored().empty());
    }

    // Clearing an action without an alias writes nothing.
    settings.set(SettingKeys::actionAliases(), {{"behind", "the-back"}});
    EXPECT_EQ(store.setAlias(std::nullopt, "b"), AliasSetResult::cleared());
    EXPECT_EQ(stored(), (StringMap{{"behind", "the-back"}}));

    ASSERT_EQ(store.setAlias("x", "c"), AliasSetResult::accepted());
    // Reset has to empty both the saved map and the published one.
    store.reset();
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(store.aliases().get().empty());
}

}  // namespace
}  // namespace core
