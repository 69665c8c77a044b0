/*
 * Represents a pause by its absolute end time alone, so it runs out as the clock advances and
 * nothing has to be reset. Callers supply the current time.
 */
#include "Core/Settings/AppPause.hpp"

#include "Core/Settings/SettingKeys.hpp"

namespace core {

namespace {
double secondsSince1970(AppPause::TimePoint time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}
}  // namespace

bool AppPause::isActive(const SettingsStore& store, TimePoint now) {
    return store.get(SettingKeys::pauseUntilTimestamp()) > secondsSince1970(now);
}

double AppPause::remaining(const SettingsStore& store, TimePoint now) {
    return store.get(SettingKeys::pauseUntilTimestamp()) - secondsSince1970(now);
}

void AppPause::pause(double seconds, SettingsStore& store, TimePoint now) {
    // At time 1000 a pause of 60 stores 1060, active at 1059 but no longer at 1060. It replaces an
    // earlier end time and does not add to it.
    store.set(SettingKeys::pauseUntilTimestamp(), secondsSince1970(now) + seconds);
}

void AppPause::resume(SettingsStore& store) { store.set(SettingKeys::pauseUntilTimestamp(), 0.0); }

}  // namespace core
