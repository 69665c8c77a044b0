#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "Core/Settings/AnySettingKey.hpp"
#include "Core/Settings/SettingsApplyResult.hpp"
#include "Core/Settings/SettingsSnapshot.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace core {

/// Takes and applies settings snapshots over a list of erased keys. Runs on the caller's
/// thread; each value is written by its own `set`, so observers hear of each key as it is
/// written.
struct SettingsSnapshotter {
    SettingsSnapshotter() = delete;

    /// Every key whose value has a JSON form is in `values` (unset typed keys with their
    /// default); `metadata` holds the entries the store has. A later key of the same name wins.
    /// The reads are one view of the store (`SettingsStore::readTogether`).
    static SettingsSnapshot capture(SettingsStore& store, const std::vector<AnySettingKey>& keys,
                                    std::string appVersion, std::chrono::system_clock::time_point now);

    /// Writes the snapshot's value of each key that has one, in key order. Names of values
    /// that no key has, or that do not decode for their key, are skipped; the rest are still
    /// written. The snapshot's version, time, app version and metadata are not consulted.
    static SettingsApplyResult apply(const SettingsSnapshot& snapshot, SettingsStore& store,
                                     const std::vector<AnySettingKey>& keys);
};

}  // namespace core
