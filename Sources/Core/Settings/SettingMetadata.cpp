/*
 * Converts setting metadata to and from JSON, one entry or a whole map at a time. Reading is all
 * or nothing: the map reader passes each member to the entry reader, which passes the date to the
 * range check, and a throw at any depth abandons the whole map.
 */
#include "Core/Settings/SettingMetadata.hpp"

#include <cmath>

namespace core {

std::chrono::system_clock::time_point dateFromJson(const json::Json& value, std::string_view what) {
    const double seconds = json::asDouble(value, what);
    // The clock counts nanoseconds in 64 bits: about 292 years either side of 1970.
    constexpr double kLimit = 8.0e9;
    // NaN and infinities must go before the conversion. The limit is about 253 years, so dates
    // from roughly 1747 to 2254 pass, inside the clock's own range.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit) throw json::typeMismatch(what, "a date");
    return json::fromSecondsSinceReferenceDate(seconds);
}

json::Json toJson(const SettingMetadata& metadata) {
    return json::Json{{"version", metadata.version},
                      {"lastModified", json::secondsSinceReferenceDate(metadata.lastModified)}};
}

SettingMetadata settingMetadataFromJson(const json::Json& value) {
    json::asObject(value, "metadata");
    const auto version = json::required<std::int64_t>(value, "version");
    // Called only for its check, so that a missing date is reported here before at() looks it up.
    json::required<double>(value, "lastModified");
    return SettingMetadata{version, dateFromJson(value.at("lastModified"), "lastModified")};
}

json::Json toJson(const SettingMetadataMap& map) {
    json::Json object = json::Json::object();
    for (const auto& [name, metadata] : map) object[name] = toJson(metadata);
    return object;
}

SettingMetadataMap settingMetadataMapFromJson(const json::Json& value) {
    SettingMetadataMap map;
    for (const auto& [name, entry] : json::asObject(value, "metadata").items()) {
        map.emplace(name, settingMetadataFromJson(entry));
    }
    return map;
}

}  // namespace core
