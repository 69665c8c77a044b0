#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/System/Localization.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsToolbar.hpp"

namespace app {

/// What the detail top bar shows of the current page, written by the root whenever the page
/// changes, and the commands the bar sends back through `actions`. One per Settings window.
/// Main thread; `actions` delivers synchronously to every subscriber.
struct PreferencesToolbarModel {
    core::Published<SettingsPage> page{SettingsPage::general()};
    core::Published<std::string> title{core::L("General")};
    core::Published<std::optional<SettingsToolbarToggle>> pageToggle;
    core::Published<std::vector<SettingsToolbarMenuItem>> pageMenuItems;
    core::Published<std::string> searchQuery;
    core::Subject<PreferencesToolbarAction> actions;
};

}  // namespace app
