#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ConfigurationRequest.hpp"
#include "Core/Actions/ResultDeliveryPreference.hpp"
#include "Core/Settings/ActionUsageStore.hpp"
#include "Core/Selection/RunningApplication.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Effects/ActionResultHandler.hpp"

namespace app {

/// What the popup needs to run actions and carry out their results, besides its panels.
struct PopupRunCollaborators {
    /// Null: every effect fails with an error toast.
    std::shared_ptr<ActionResultHandler> resultHandler = nullptr;
    /// The application whose window is active now, this process's included; none: unknown.
    std::function<std::optional<core::RunningApplication>()> activeApplication = {};
    /// The active-window watcher's value; null: no wake-up, the deadline alone decides.
    const core::Published<std::optional<std::uint64_t>>* activeWindow = nullptr;
    /// Asks the application to open an action's configuration page.
    std::function<void(const core::ConfigurationRequest&)> openConfiguration = {};
    /// The user's delivery preference for an action id; empty: none.
    std::function<std::optional<core::ResultDeliveryPreference>(const std::string&)> deliveryPreference = {};
    /// The icon the user sees for an action; empty: its own.
    std::function<core::ActionIcon(const core::Action&)> displayIcon = {};
    /// Tests run actions and effects on demand; null: a worker thread each.
    std::shared_ptr<core::Workers::Launcher> launcher = nullptr;
    pid_t ownProcess = 0;  // 0: this process
    /// The one record of recent use that the palette ranks by; null: the runner keeps its own.
    /// Two stores over one settings key would each overwrite the other's records.
    core::ActionUsageStore* usage = nullptr;
};

}  // namespace app
