#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Settings/AnySettingKey.hpp"
#include "Core/Settings/SettingsApplyResult.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// Reads and writes settings as plain JSON values for callers outside the application (deep
/// links). It touches exactly the keys its caller passes and, per name, accepts only the
/// string values the caller allows; which keys are exposed and whether the user agreed are the
/// caller's decisions. Stateless; runs on the caller's thread, locking is the store's.
namespace IntegrationSettingsBridge {

/// One accepted change as the setting would store it.
struct PreviewedChange {
    std::string name;
    std::string plainJSON;

    bool operator==(const PreviewedChange&) const = default;
};

struct Preview {
    std::vector<PreviewedChange> changes;
    std::vector<std::string> skipped;  // in processing (ascending name) order

    bool operator==(const Preview&) const = default;
};

/// Setting name to the string values it accepts; a name without an entry is unrestricted.
using AllowedValues = std::map<std::string, std::set<std::string>>;
/// Setting name to the closed range of integers it accepts; a name without an entry takes any
/// value its key decodes. A link's value outside its setting's domain is refused, never stored
/// for the application to meet later.
using IntegerRanges = std::map<std::string, std::pair<std::int64_t, std::int64_t>>;

/// Setting name to its plain value (null when the envelope has no value); keys that give no
/// text are left out, and of two keys with one name the later one's entry remains.
std::map<std::string, json::Json> read(const std::vector<AnySettingKey>& keys, SettingsStore& store);

/// Writes each proposed raw value, in ascending name order, through the key of that name
/// (the later of two keys with one name). Skips names no key has, values not allowed and
/// values the key's type does not accept or outside the name's range; values written before
/// a skipped one stay written.
SettingsApplyResult write(const std::map<std::string, std::string>& values,
                          const std::vector<AnySettingKey>& keys, SettingsStore& store,
                          const AllowedValues& allowedValues, const IntegerRanges& integerRanges = {});

/// What `write` would store, worked out on a throw-away in-memory store; no real store is
/// touched.
Preview preview(const std::map<std::string, std::string>& values, const std::vector<AnySettingKey>& keys,
                const AllowedValues& allowedValues, const IntegerRanges& integerRanges = {});

/// True when the name is unrestricted, else when the normalised value is a JSON string in the
/// name's set (exact comparison).
bool isAllowed(std::string_view raw, std::string_view name, const AllowedValues& allowedValues);

/// True when the name has no range, else when the normalised value is a JSON number equal to
/// an integer within the name's range.
bool isInRange(std::string_view raw, std::string_view name, const IntegerRanges& integerRanges);

/// The raw text when it is one valid JSON value; otherwise the text as a JSON string.
std::string normalizedJSONValue(std::string_view raw);
/// '{"value":' + the text + '}', unchecked.
std::string boxJSON(std::string_view plainJSON);
/// The "value" member of envelope text (null when missing); nothing when the text is not a
/// JSON object.
std::optional<json::Json> plainValue(std::string_view boxJSON);

}  // namespace IntegrationSettingsBridge
}  // namespace core
