#pragma once

#include <chrono>

#include "Core/Settings/SettingsStore.hpp"

namespace core {

/// Whether the action bar is paused, over the setting "pauseUntilTimestamp" (seconds since
/// 1970; 0 is no pause). A pause is in force while that time lies strictly after now.
class AppPause {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    AppPause() = delete;

    static bool isActive(const SettingsStore& store, TimePoint now);
    /// The stored time minus now: positive while paused.
    static double remaining(const SettingsStore& store, TimePoint now);
    static void pause(double seconds, SettingsStore& store, TimePoint now);
    static void resume(SettingsStore& store);
};

}  // namespace core
