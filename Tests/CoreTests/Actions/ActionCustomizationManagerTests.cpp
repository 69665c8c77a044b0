/*
 * Checks how ActionCustomizationManager keeps per-action overrides and turns them into the titles
 * and icons shown in the popup and in tables. Changes go through setOverride and
 * setDeliveryPreference, which publish the new set and save it as a settings document. A manager
 * reads the stored document when it is constructed and again on loadOverrides, so several tests
 * build a second manager over the same settings to see what was saved.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "CoreTests/Actions/TestActions.hpp"

namespace core {
namespace {

using Pref = ResultDeliveryPreference;

class ActionCustomizationManagerTest : public testing::Test {
  protected:
    // Hands back the raw stored text, so tests can check the exact document and tell an absent
    // value from an empty one.
    std::optional<std::string> storedText() const {
        const auto data = settings.get(SettingKeys::actionCustomizations());
        if (!data) return std::nullopt;
        return data->bytes;
    }

    // Kept in memory and created anew with the fixture for each test, so no override carries over
    // from one test to the next.
    DefaultSettingsStore settings{std::make_shared<InMemorySettingsBackend>()};
    std::filesystem::path icons = std::filesystem::path(testing::TempDir()) / "custom-icons";
};

TEST_F(ActionCustomizationManagerTest, SettingTextsKeepsOnlyTheDeliveryPreference) {
    ActionCustomizationManager manager(settings, icons);
    int published = 0;
    const auto subscription = manager.overrides().subscribe([&](const auto&) { ++published; });

    manager.setOverride("a", "  Word  ", " star ", std::nullopt);
    EXPECT_EQ(manager.override("a"), (ActionOverride{"Word", "star", std::nullopt, std::nullopt}));
    // A call replaces the three texts together: "star" is gone because this call passes no icon. A
    // title of white space only counts as none.
    manager.setOverride("a", " \n ", std::nullopt, "Ab");
    EXPECT_EQ(manager.override("a"), (ActionOverride{std::nullopt, std::nullopt, "Ab", std::nullopt}));
    // With no text and no delivery preference left, the entry itself is removed rather than kept
    // empty.
    manager.setOverride("a", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(manager.override("a"));

    manager.setDeliveryPreference(Pref::copy, "b");
    EXPECT_EQ(manager.override("b"), (ActionOverride{.deliveryPreference = Pref::copy}));
    manager.setOverride("b", "T", std::nullopt, std::nullopt);
    // The blank icon clears the last text, but b stays because it still has a delivery preference,
    // which setOverride does not touch.
    manager.setOverride("b", std::nullopt, "  ", std::nullopt);
    EXPECT_EQ(manager.override("b"), (ActionOverride{.deliveryPreference = Pref::copy}));

    manager.setOverride("c", "Titled", std::nullopt, std::nullopt);
    manager.setDeliveryPreference(Pref::paste, "c");
    manager.setDeliveryPreference(std::nullopt, "c");
    EXPECT_EQ(manager.override("c"), (ActionOverride{.customTitle = "Titled"}));
    manager.setDeliveryPreference(std::nullopt, "b");
    EXPECT_FALSE(manager.override("b"));
    // One publication for each of the ten changes above: three for a, four for b and three for c.
    // Subscribing adds none.
    EXPECT_EQ(published, 10);

    // Saved as a settings document that a new manager reads back.
    EXPECT_EQ(storedText(), R"({"schemaVersion":1,"payload":{"c":{"customTitle":"Titled"}}})");
    EXPECT_EQ(ActionCustomizationManager(settings, icons).overrides().get(), manager.overrides().get());

    manager.resetOverride("c");
    EXPECT_TRUE(manager.overrides().get().empty());
}

TEST_F(ActionCustomizationManagerTest, LoadingToleratesBadDataAndBarePayloads) {
    // Counts are entries read. Schema version 7 is accepted and an empty entry counts, so that
    // document gives 2. An unknown delivery preference makes the read come out empty.
    const std::pair<const char*, std::size_t> cases[] = {
        {"not json", 0},
        {"", 0},
        {R"({"a":{"deliveryPreference":"preview"}})", 1},
        {R"({"schemaVersion":7,"payload":{"a":{"customIconText":"x"},"b":{}}})", 2},
        {R"({"a":{"deliveryPreference":"shout"}})", 0},
    };
    for (const auto& [text, count] : cases) {
        settings.set(SettingKeys::actionCustomizations(), Data{text});
        EXPECT_EQ(ActionCustomizationManager(settings, icons).overrides().get().size(), count) << text;
    }

    settings.set(SettingKeys::actionCustomizations(), Data{R"({"a":{"customTitle":"A"}})"});
    ActionCustomizationManager manager(settings, icons);
    // Changes the store behind the manager's back. The manager goes on answering from memory, so a
    // is still found until loadOverrides replaces the set with b.
    settings.set(SettingKeys::actionCustomizations(), Data{R"({"b":{"customTitle":"B"}})"});
    EXPECT_TRUE(manager.override("a"));
    manager.loadOverrides();
    EXPECT_TRUE(manager.override("b"));
    manager.reset();
    EXPECT_TRUE(manager.overrides().get().empty());
    // Unlike the coordinator's reset, which removes its setting, this one leaves a document with
    // an empty payload.
    EXPECT_EQ(storedText(), R"({"schemaVersion":1,"payload":{}})");
}

TEST_F(ActionCustomizationManagerTest, TitlesAndIconsPerSurface) {
    ActionCustomizationManager manager(settings, icons);
    testsupport::ConfiguredAction plain;
    plain.actionId = "ext.plain";
    plain.actionIcon = ActionIcon::symbol("bolt");
    plain.iconName = "bolt.fill";

    EXPECT_EQ(manager.presented(plain, ActionPresentationSurface::popup),
              (ActionPresentationModel{"Configured", ActionIcon::symbol("bolt")}));
    // A configurable action with a symbol shows its settings symbol in tables.
    EXPECT_EQ(manager.tableIcon(plain), ActionIcon::symbol("bolt.fill"));

    // With both a symbol and a text set, the popup prefers the text "Mi" and the table prefers the
    // symbol "star"; the title is the same on both.
    manager.setOverride("ext.plain", "Mine", "star", "Mi");
    EXPECT_EQ(manager.presented(plain, ActionPresentationSurface::popup),
              (ActionPresentationModel{"Mine", ActionIcon::text("Mi")}));
    EXPECT_EQ(manager.presented(plain, ActionPresentationSurface::table),
              (ActionPresentationModel{"Mine", ActionIcon::symbol("star")}));

    testsupport::ConfiguredAction ai;
    ai.actionId = "ai.preset.proofread";
    ai.actionChrome = ActionChrome({.source = ActionChrome::Source::ai()});
    // In tables the AI source decides the icon and gives "sparkle", while the popup keeps the
    // bolt.
    EXPECT_EQ(manager.tableIcon(ai), ActionIcon::symbol("sparkle"));
    EXPECT_EQ(manager.popupIcon(ai), ActionIcon::symbol("bolt"));

    testsupport::ConfiguredAction builtinText;
    builtinText.actionId = "builtin.copy";
    builtinText.actionIcon = ActionIcon::text("Copy");
    builtinText.iconName = "doc.on.doc";
    EXPECT_EQ(manager.tableIcon(builtinText), ActionIcon::symbol("doc.on.doc"));

    // Differs from the built-in above only in id and source. That is enough for the table to keep
    // the text icon instead of switching to the settings symbol.
    testsupport::ConfiguredAction extensionText = builtinText;
    extensionText.actionId = "com.example.pkg.copy";
    extensionText.actionChrome = ActionChrome({.source = ActionChrome::Source::extensionPkg("com.example.pkg")});
    EXPECT_EQ(manager.tableIcon(extensionText), ActionIcon::text("Copy"));

    // This action offers no settings symbol, so the table falls back to its own icon.
    testsupport::MinimalAction notConfigurable("m", ActionIcon::symbol("moon"));
    EXPECT_EQ(manager.tableIcon(notConfigurable), ActionIcon::symbol("moon"));
}

}  // namespace
}  // namespace core
