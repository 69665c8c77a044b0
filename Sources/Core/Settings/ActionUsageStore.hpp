#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Core/Settings/SettingsStore.hpp"

namespace core {

/// The usage-recency table: each recorded use gives the action the next number of a counter,
/// so a higher number means more recently used. Kept in the setting "actionUsageRecency",
/// which is read once at construction; later changes made behind this store are not seen.
/// Main thread only; holds no lock. The settings store is borrowed and must outlive it.
class ActionUsageStore final {
  public:
    explicit ActionUsageStore(SettingsStore& settingsStore);
    ActionUsageStore(const ActionUsageStore&) = delete;
    ActionUsageStore& operator=(const ActionUsageStore&) = delete;

    /// The instance over DefaultSettingsStore::shared(), created on first use.
    static ActionUsageStore& shared();

    const std::map<std::string, std::int64_t>& recency() const { return cached_; }

    /// Gives the action the highest number + 1 (1 for an empty table). When the highest number
    /// is the largest 64-bit integer the table restarts with this action alone at 1.
    void record(const std::string& actionID);
    void reset();

  private:
    SettingsStore& settingsStore_;
    std::map<std::string, std::int64_t> cached_;
};

}  // namespace core
