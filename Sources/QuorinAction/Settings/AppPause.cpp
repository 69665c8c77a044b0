/*
 * Stores a pause as a single end time in seconds since 1970. Pausing writes now plus a duration,
 * resuming writes 0, and the queries subtract the caller's now, so a pause runs out without a
 * timer.
 */
#include "QuorinAction/Settings/AppPause.hpp"

#include "Core/Settings/SettingKeys.hpp"

namespace app {

double AppPause::secondsSince1970(TimePoint time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

bool AppPause::isActive(const core::SettingsStore& store, TimePoint now) { return remaining(store, now) > 0; }

double AppPause::remaining(const core::SettingsStore& store, TimePoint now) {
    return store.get(core::SettingKeys::pauseUntilTimestamp()) - secondsSince1970(now);
}

void AppPause::pause(double seconds, core::SettingsStore& store, TimePoint now) {
    // A second pause replaces the first: 60 seconds at time 1000 stores 1060, whatever was there
    // before.
    store.set(core::SettingKeys::pauseUntilTimestamp(), secondsSince1970(now) + seconds);
}

void AppPause::resume(core::SettingsStore& store) { store.set(core::SettingKeys::pauseUntilTimestamp(), 0.0); }

}  // namespace app
