/*
 * Captures chosen settings into a portable document and writes such a document back. Both
 * directions go through the JSON reader and writer of each erased key, and the key's name is what
 * ties a stored entry to a key.
 */
#include "Core/Settings/SettingsSnapshotter.hpp"

#include <set>

namespace core {

SettingsSnapshot SettingsSnapshotter::capture(SettingsStore& store, const std::vector<AnySettingKey>& keys,
                                              std::string appVersion,
                                              std::chrono::system_clock::time_point now) {
    SettingsSnapshot snapshot;
    snapshot.schemaVersion = SettingsSnapshot::currentSchemaVersion;
    snapshot.createdAt = now;
    snapshot.appVersion = std::move(appVersion);
    // One view of the stored values, rather than one look at the settings file per read.
    store.readTogether([&] {
        // The two maps fill independently: a key without JSON text can still leave a metadata
        // entry, and a value without metadata is kept too.
        for (const auto& key : keys) {
            if (auto text = key.readJSON(store)) snapshot.values.insert_or_assign(key.name, std::move(*text));
            if (auto metadata = key.readMetadata(store)) snapshot.metadata.insert_or_assign(key.name, *metadata);
        }
    });
    return snapshot;
}

SettingsApplyResult SettingsSnapshotter::apply(const SettingsSnapshot& snapshot, SettingsStore& store,
                                               const std::vector<AnySettingKey>& keys) {
    std::set<std::string> names;
    for (const auto& key : keys) names.insert(key.name);

    SettingsApplyResult result;
    // A set, so a name that fails for several keys is reported once, and the result comes out
    // sorted.
    std::set<std::string> skipped;
    for (const auto& [name, text] : snapshot.values) {
        if (!names.contains(name)) skipped.insert(name);
    }
    for (const auto& key : keys) {
        auto it = snapshot.values.find(key.name);
        if (it == snapshot.values.end()) continue;
        if (key.writeJSON(it->second, store)) {
            // Counts writes, not names: two keys that share a name and both accept the text add 2.
            ++result.applied;
        } else {
            skipped.insert(key.name);
        }
    }
    result.skipped.assign(skipped.begin(), skipped.end());
    return result;
}

}  // namespace core
