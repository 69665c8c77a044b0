/*
 * Ranks actions by how recently they were used, taking the next rank from the table itself rather
 * than from a separate counter. Each change is made to the cached map first, and the whole map is
 * then written to the settings store.
 */
#include "Core/Settings/ActionUsageStore.hpp"

#include <algorithm>
#include <limits>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"

namespace core {

ActionUsageStore::ActionUsageStore(SettingsStore& settingsStore)
    : settingsStore_(settingsStore), cached_(settingsStore.get(SettingKeys::actionUsageRecency())) {}

ActionUsageStore& ActionUsageStore::shared() {
    static ActionUsageStore store(DefaultSettingsStore::shared());
    return store;
}

void ActionUsageStore::record(const std::string& actionID) {
    if (cached_.empty()) {
        cached_[actionID] = 1;
    } else {
        // The map is ordered by action id, so the highest number has to be searched for: with {a:
        // 4, b: 7}, recording a gives it 8.
        const auto highest =
            std::max_element(cached_.begin(), cached_.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->second;
        // One more would overflow the signed integer, so the older ranks are given up instead.
        if (highest == std::numeric_limits<std::int64_t>::max()) {
            cached_ = {{actionID, 1}};
        } else {
            cached_[actionID] = highest + 1;
        }
    }
    settingsStore_.set(SettingKeys::actionUsageRecency(), cached_);
}

void ActionUsageStore::reset() {
    cached_.clear();
    settingsStore_.set(SettingKeys::actionUsageRecency(), cached_);
}

}  // namespace core
