/*
 * Checks the hub's typed notifications from two sides: the raw string behind each name, and how a
 * posted payload reaches its observers. A post goes straight to the handlers registered through
 * observe, and the subscription that observe returns decides how long its handler stays
 * registered. The delivery test never drains the main queue, so it expects handlers to have run by
 * the time their results are read.
 */
#include "QuorinAction/Notifications/NotificationHub.hpp"

#include <gtest/gtest.h>

namespace {

TEST(NotificationHubTest, NamesKeepTheirRawStrings) {
    app::NotificationHub hub;
    const std::vector<std::pair<std::string_view, std::string_view>> names{
        {hub.openActionConfiguration.name(), "VelloqOpenActionConfiguration"},
        {hub.extensionsDidChange.name(), "VelloqExtensionsDidChange"},
        {hub.enabledStateChanged.name(), "VelloqEnabledStateChanged"},
        {hub.menuBarVisibilityChanged.name(), "VelloqMenuBarVisibilityChanged"},
        {hub.accessibilityChanged.name(), "VelloqAccessibilityChanged"},
        {hub.showSandboxPopup.name(), "VelloqShowSandboxPopup"},
        {hub.selectPreferencesTab.name(), "VelloqSelectPreferencesTab"},
        {hub.preferencesWindowDidShow.name(), "VelloqPreferencesWindowDidShow"},
        {hub.showOnboarding.name(), "QuorinActionShowOnboarding"},
        {hub.aiActionPresetsDidChange.name(), "Velloq.AIActionPresetsDidChange"},
        {app::NotificationNames::integrationSettingsDidChange, "com.velloq.integration.settingsDidChange"},
    };
    // The literals are compared in full, prefix and punctuation included, so renaming a
    // notification or tidying its odd spelling fails here.
    for (const auto& [name, raw] : names) EXPECT_EQ(name, raw);
}

TEST(NotificationHubTest, ObserversGetTheTypedPayloadUntilTheirSubscriptionEnds) {
    core::ScopedMainQueue mainQueue;
    app::NotificationHub hub;
    std::vector<std::string> seen;
    auto first = hub.enabledStateChanged.observe([&](const std::optional<bool>& value) {
        seen.push_back(value ? (*value ? "true" : "false") : "none");
    });
    auto request = hub.openActionConfiguration.observe(
        [&](const core::ConfigurationRequest& r) { seen.push_back(r.actionID + ":" + r.missingOptionIDs.at(0)); });

    hub.enabledStateChanged.post(true);
    hub.enabledStateChanged.post(std::nullopt);
    hub.openActionConfiguration.post({"ext.demo.run", std::nullopt, {"apiKey"}});
    // Nobody observes this notification, so it must leave no entry in seen.
    hub.menuBarVisibilityChanged.post(false);
    first.cancel();
    hub.enabledStateChanged.post(false);
    // Five posts give three entries: true, the empty optional as none, and the request; the false
    // sent after cancel is missing.
    EXPECT_EQ(seen, (std::vector<std::string>{"true", "none", "ext.demo.run:apiKey"}));
    EXPECT_EQ(hub.enabledStateChanged.observerCount(), 0u);
}

}  // namespace
