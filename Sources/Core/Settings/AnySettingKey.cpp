/*
 * Packs setting values into a small JSON object and unpacks them again, and builds the type-erased
 * key for a setting that may be a string or a Boolean. That key bypasses the typed store calls:
 * its functions work on the raw object under a captured name. Reading assembles the envelope by
 * hand, while writing goes through the strict decoder.
 */
#include "Core/Settings/AnySettingKey.hpp"

#include "Core/Settings/SettingKey.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace envelope {

std::string encode(const json::Json& value) {
    json::Json box = json::Json::object();
    box["value"] = value;
    return json::dump(box);
}

std::optional<json::Json> decode(std::string_view text) {
    if (!text::isValidUTF8(text)) return std::nullopt;
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto it = parsed->find("value");
    if (it == parsed->end()) return std::nullopt;
    // A null member gives an optional that holds JSON null, which callers must keep apart from the
    // empty optional that means failure.
    return std::move(*it);
}

}  // namespace envelope

AnySettingKey AnySettingKey::stringOrBoolKey(std::string name) {
    auto read = [name](SettingsStore& store) -> std::optional<std::string> {
        const auto object = store.rawObject(name);
        if (!object) return "{\"value\":null}";
        // The Boolean test comes before the string test, so an object that converts to a Boolean
        // is reported as one.
        if (const auto flag = bridge::toBool(*object))
            return *flag ? "{\"value\":true}" : "{\"value\":false}";
        if (const auto* text = object->getIf<std::string>()) {
            // Text that is not UTF-8 reads as {"value":null}, the same as nothing stored, although
            // the object stays in the store.
            const auto encoded =
                text::isValidUTF8(*text) ? json::dump(json::Json(*text)) : std::string("null");
            return "{\"value\":" + encoded + "}";
        }
        return std::nullopt;
    };
    auto write = [name](SettingsStore& store, std::string_view text) {
        const auto value = envelope::decode(text);
        if (!value) return false;
        if (value->is_null()) {
            store.setRawObject(std::nullopt, name);
        } else if (value->is_boolean()) {
            store.setRawObject(PropertyList(value->get<bool>()), name);
        } else if (value->is_string()) {
            store.setRawObject(PropertyList(value->get<std::string>()), name);
        } else {
            return false;  // expected String, Bool, or null
        }
        return true;
    };
    // The name is moved only here, after both lambdas have taken their own copies.
    return AnySettingKey{std::move(name), 1, std::move(read), std::move(write),
                         [](SettingsStore&) -> std::optional<SettingMetadata> { return std::nullopt; }};
}

}  // namespace core
