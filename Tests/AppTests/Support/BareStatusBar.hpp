#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "QuorinAction/UI/StatusBarController.hpp"
#include "Support/TestEnvironment.hpp"

namespace testsupport {

/// A tray over in-memory settings with nothing behind its menu: no frontmost application, menu
/// commands that do nothing, no action rows, no update. Made on the test's clock.
struct BareStatusBar {
    struct NoFrontmost final : app::FrontmostApplicationSource {
        std::optional<core::RunningApplication> frontmost() override { return std::nullopt; }
    };
    struct NoActions final : app::StatusMenuActions {
        void showPreferences(std::optional<app::PreferenceTab>) override {}
        void checkForUpdates() override {}
        void openReportIssue() override {}
        void quit() override {}
        void setAIEnabled(bool) override {}
    };

    std::unique_ptr<app::StatusBarController> make(std::shared_ptr<core::Clock> clock) {
        return std::make_unique<app::StatusBarController>(
            std::make_unique<app::StatusMenu>(app::StatusMenu::Collaborators{
                settings, hub, rules, home() / ".quorinaction/rules.json", std::move(clock), frontmost, "velloq",
                actions, [](const std::set<std::string>&, bool) { return std::vector<core::TopLevelActionItem>{}; },
                [] { return app::UpdateState{}; }}),
            home() / "icons");
    }

    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::NotificationHub hub;
    core::RuleEngine rules;
    NoFrontmost frontmost;
    NoActions actions;
};

}  // namespace testsupport
