/*
 * Moves settings between a SettingsStore and plain JSON. Incoming raw text is checked by name,
 * turned into valid JSON, boxed as {"value":...} and handed to the key's writeJSON; outgoing
 * envelopes from readJSON are unboxed again. Writing and previewing share the same ordering,
 * checks and boxing, and differ in the store they write to and in what they report.
 */
#include "Core/Integration/IntegrationSettingsBridge.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/Text.hpp"

namespace core::IntegrationSettingsBridge {

namespace {

// The index points into the caller's vector, so it is valid only while that vector lives and is
// not resized. Assignment lets a later key replace an earlier one of the same name.
std::map<std::string, const AnySettingKey*> indexByName(const std::vector<AnySettingKey>& keys) {
    std::map<std::string, const AnySettingKey*> index;
    for (const auto& key : keys) index[key.name] = &key;
    return index;
}

// Ascending by Unicode scalars after canonical normalisation; UTF-8 byte order is scalar order.
std::vector<std::pair<std::string, std::string>> inProcessingOrder(
    const std::map<std::string, std::string>& values) {
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> keyed;
    keyed.reserve(values.size());
    // The normalised name serves only as the sort key. The original pair travels with it, so
    // lookup and the skipped list use the caller's exact spelling.
    for (const auto& entry : values) keyed.emplace_back(text::nfc(entry.first), entry);
    // Two spellings of one name, such as a composed and a decomposed accent, have equal sort keys;
    // the stable sort leaves them in the map's order, which keeps the result deterministic.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> ordered;
    ordered.reserve(keyed.size());
    for (auto& entry : keyed) ordered.push_back(std::move(entry.second));
    return ordered;
}

// The key that may take this value, or nothing when the name is unknown or the value refused.
const AnySettingKey* acceptingKey(const std::map<std::string, const AnySettingKey*>& index,
                                  const std::string& name, const std::string& raw,
                                  const AllowedValues& allowedValues, const IntegerRanges& integerRanges) {
    const auto it = index.find(name);
    if (it == index.end() || !isAllowed(raw, name, allowedValues) || !isInRange(raw, name, integerRanges)) {
        return nullptr;
    }
    return it->second;
}

}  // namespace

std::map<std::string, json::Json> read(const std::vector<AnySettingKey>& keys, SettingsStore& store) {
    std::map<std::string, json::Json> result;
    for (const auto& key : keys) {
        const auto text = key.readJSON(store);
        // A key without text gets no entry, while text that is not a JSON object still gets one,
        // holding null.
        if (!text) continue;
        result[key.name] = plainValue(*text).value_or(json::Json());
    }
    return result;
}

SettingsApplyResult write(const std::map<std::string, std::string>& values,
                          const std::vector<AnySettingKey>& keys, SettingsStore& store,
                          const AllowedValues& allowedValues, const IntegerRanges& integerRanges) {
    const auto index = indexByName(keys);
    SettingsApplyResult result;
    for (const auto& [name, raw] : inProcessingOrder(values)) {
        const auto* key = acceptingKey(index, name, raw, allowedValues, integerRanges);
        // A null key and a failed writeJSON both end in the skipped list, and the loop goes on
        // without undoing earlier writes.
        if (key && key->writeJSON(boxJSON(normalizedJSONValue(raw)), store)) {
            ++result.applied;
        } else {
            result.skipped.push_back(name);
        }
    }
    return result;
}

Preview preview(const std::map<std::string, std::string>& values, const std::vector<AnySettingKey>& keys,
                const AllowedValues& allowedValues, const IntegerRanges& integerRanges) {
    DefaultSettingsStore scratch(std::make_shared<InMemorySettingsBackend>());
    const auto index = indexByName(keys);
    Preview preview;
    for (const auto& [name, raw] : inProcessingOrder(values)) {
        const auto* key = acceptingKey(index, name, raw, allowedValues, integerRanges);
        std::optional<json::Json> plain;
        if (key && key->writeJSON(boxJSON(normalizedJSONValue(raw)), scratch)) {
            // The value is read back instead of echoed, so the change shows what the key stored,
            // even if that differs from the raw text.
            if (const auto stored = key->readJSON(scratch)) plain = plainValue(*stored);
        }
        if (plain) {
            preview.changes.push_back({name, json::dump(*plain)});
        } else {
            preview.skipped.push_back(name);
        }
    }
    return preview;
}

bool isAllowed(std::string_view raw, std::string_view name, const AllowedValues& allowedValues) {
    const auto entry = allowedValues.find(std::string(name));
    if (entry == allowedValues.end()) return true;
    // Normalising first makes dark and "dark" match the same entry. A raw 5 or true parses as a
    // non-string and is refused for a restricted name.
    const auto value = json::parse(normalizedJSONValue(raw));
    return value && value->is_string() && entry->second.count(value->get<std::string>()) != 0;
}

bool isInRange(std::string_view raw, std::string_view name, const IntegerRanges& integerRanges) {
    const auto entry = integerRanges.find(std::string(name));
    if (entry == integerRanges.end()) return true;
    const auto value = json::parse(normalizedJSONValue(raw));
    // A quoted number such as "5" is a JSON string, so it is refused here.
    if (!value || !value->is_number()) return false;
    const auto [low, high] = entry->second;
    if (value->is_number_integer()) {
        // Unsigned first: a value past INT64_MAX must not wrap into the range.
        if (value->is_number_unsigned()) {
            const auto n = value->get<std::uint64_t>();
            // Testing high first keeps a negative bound from becoming a huge unsigned one. With
            // the range -5 to 10, low is raised to 0, so 3 passes and 11 fails.
            return high >= 0 && n >= static_cast<std::uint64_t>(std::max<std::int64_t>(low, 0)) &&
                   n <= static_cast<std::uint64_t>(high);
        }
        const auto n = value->get<std::int64_t>();
        return n >= low && n <= high;
    }
    // A fraction such as 4.0 reaches the key as a number; compare it as one, so 1e300 or NaN
    // never passes through a cast.
    const double d = value->get<double>();
    return d >= static_cast<double>(low) && d <= static_cast<double>(high);
}

std::string normalizedJSONValue(std::string_view raw) {
    // Text that parses keeps its JSON type: 42 stays a number and true a boolean. Other text, such
    // as dark or an empty string, becomes a quoted JSON string.
    if (json::parse(raw)) return std::string(raw);
    return json::dump(json::Json(std::string(raw)));
}

// The text is pasted in without escaping, so it must already be one JSON value. Text like 1,"x":2
// would add a member; normalizedJSONValue turns it into a string first.
std::string boxJSON(std::string_view plainJSON) { return "{\"value\":" + std::string(plainJSON) + "}"; }

std::optional<json::Json> plainValue(std::string_view boxJSON) {
    auto document = json::parse(boxJSON);
    if (!document || !document->is_object()) return std::nullopt;
    const auto it = document->find("value");
    // A missing member gives null, which preview lists as a change, whereas the empty optional
    // above makes it skip the name.
    if (it == document->end()) return json::Json();
    return *it;
}

}  // namespace core::IntegrationSettingsBridge
