/*
 * Writes a settings snapshot as indented JSON and reads it back. Each member that encoded writes
 * is required by decode, so the two must change together.
 */
#include "Core/Settings/SettingsSnapshot.hpp"

namespace core {

std::string SettingsSnapshot::encoded() const {
    json::Json object = json::Json::object();
    object["schemaVersion"] = schemaVersion;
    object["createdAt"] = json::secondsSinceReferenceDate(createdAt);
    object["appVersion"] = appVersion;
    object["values"] = values;
    object["metadata"] = toJson(metadata);
    return json::dumpPretty(object);
}

SettingsSnapshot SettingsSnapshot::decode(std::string_view bytes) {
    const auto object = json::parseOrThrow(bytes);
    // Checked first because the lookups below assume an object. Any later throw discards the local
    // snapshot, so callers never receive a partly filled one.
    json::asObject(object, "snapshot");
    SettingsSnapshot snapshot;
    snapshot.schemaVersion = json::required<std::int64_t>(object, "schemaVersion");
    json::required<double>(object, "createdAt");
    snapshot.createdAt = dateFromJson(object.at("createdAt"), "createdAt");
    snapshot.appVersion = json::required<std::string>(object, "appVersion");
    // Tested before at() so that a missing member is reported as an Error naming the key. An empty
    // object is accepted and gives no values.
    if (!json::has(object, "values")) throw Error(json::kErrorDomain, 2, "Missing value for key \"values\".");
    for (const auto& [name, text] : json::asObject(object.at("values"), "values").items()) {
        snapshot.values.emplace(name, json::asString(text, "values"));
    }
    if (!json::has(object, "metadata"))
        throw Error(json::kErrorDomain, 2, "Missing value for key \"metadata\".");
    snapshot.metadata = settingMetadataMapFromJson(object.at("metadata"));
    return snapshot;
}

}  // namespace core
