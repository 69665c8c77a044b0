#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "AppTests/Support/InertStatusMenu.hpp"
#include "QuorinAction/UI/StatusBarController.hpp"
#include "Support/TestEnvironment.hpp"

namespace testsupport {

/// A tray over in-memory settings with nothing behind its menu: no frontmost application, menu
/// commands that do nothing, no action rows, no update. Made on the test's clock.
struct BareStatusBar {
    std::unique_ptr<app::StatusBarController> make(std::shared_ptr<core::Clock> clock) {
        return std::make_unique<app::StatusBarController>(
            std::make_unique<app::StatusMenu>(app::StatusMenu::Collaborators{
                settings, hub, rules, home() / ".quorinaction/rules.json", std::move(clock), frontmost, "velloq",
                actions, [](const std::set<std::string>&, bool) { return std::vector<core::TopLevelActionItem>{}; },
                [] { return app::UpdateState{}; }}),
            home() / "icons", menus);
    }

    app::MenuTracking menus;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    app::NotificationHub hub;
    core::RuleEngine rules;
    NoFrontmost frontmost;
    NoMenuActions actions;
};

}  // namespace testsupport
