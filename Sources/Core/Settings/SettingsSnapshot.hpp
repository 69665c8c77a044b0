#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Core/Settings/SettingMetadata.hpp"

namespace core {

/// A portable document of chosen settings: each one's envelope text and metadata entry,
/// stamped with the time of capture and the application's version.
struct SettingsSnapshot {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::chrono::system_clock::time_point createdAt;
    std::string appVersion;
    /// Setting name to its envelope text, e.g. "popupScale" to {"value":3}.
    std::map<std::string, std::string> values;
    SettingMetadataMap metadata;

    bool operator==(const SettingsSnapshot&) const = default;

    /// Indented JSON, members sorted at every level, times as seconds since 2001-01-01 UTC,
    /// "/" as "\/".
    std::string encoded() const;
    /// All five members required; throws core::Error when one is missing or mistyped.
    static SettingsSnapshot decode(std::string_view bytes);
};

}  // namespace core
