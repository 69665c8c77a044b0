#pragma once

#include <chrono>

#include "Core/Settings/SettingsStore.hpp"

namespace app {

/// Whether the action bar is paused: the stored "pauseUntilTimestamp" (seconds since 1970)
/// lies strictly after now. 0 is never a pause.
struct AppPause {
    AppPause() = delete;

    using TimePoint = std::chrono::system_clock::time_point;

    static bool isActive(const core::SettingsStore& store, TimePoint now);
    /// Positive while paused, zero or negative otherwise.
    static double remaining(const core::SettingsStore& store, TimePoint now);
    static void pause(double seconds, core::SettingsStore& store, TimePoint now);
    static void resume(core::SettingsStore& store);

    static double secondsSince1970(TimePoint time);
};

}  // namespace app
