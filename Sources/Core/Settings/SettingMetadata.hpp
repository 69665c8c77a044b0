#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Core/System/Json.hpp"

namespace core {

/// What the store records about a setting each time it is written through `set`.
struct SettingMetadata {
    /// The key's schema version at its last write.
    std::int64_t version = 1;
    std::chrono::system_clock::time_point lastModified;

    bool operator==(const SettingMetadata&) const = default;

    /// The user-defaults key of the entry: a blob holding the compact JSON object that maps
    /// each written setting's name to its metadata.
    static constexpr const char* storageKey = "__velloq.settings.metadata";
};

/// A point in time from seconds since 2001-01-01 UTC; throws core::Error for a number outside
/// the range a time point holds.
std::chrono::system_clock::time_point dateFromJson(const json::Json& value, std::string_view what);

/// {"version": n, "lastModified": seconds since 2001-01-01 UTC}.
json::Json toJson(const SettingMetadata& metadata);
/// Both members required; throws core::Error when one is missing or mistyped.
SettingMetadata settingMetadataFromJson(const json::Json& value);

using SettingMetadataMap = std::map<std::string, SettingMetadata>;
json::Json toJson(const SettingMetadataMap& map);
/// Throws core::Error unless the value is an object whose every member is a metadata entry.
SettingMetadataMap settingMetadataMapFromJson(const json::Json& value);

}  // namespace core
