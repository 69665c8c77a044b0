/*
 * Converts an action's option and its type to and from JSON. Writing turns the type into its raw
 * name through `toRaw`; reading goes back through `fromRaw` and rejects a name it does not know.
 * The two optional fields are carried over as absent or present, with no default filled in.
 */
#include "Core/Actions/ExtensionOption.hpp"

namespace core {

std::string_view toRaw(ExtensionOptionType type) {
    switch (type) {
        case ExtensionOptionType::string:
            return "string";
        case ExtensionOptionType::boolean:
            return "boolean";
        case ExtensionOptionType::multiple:
            return "multiple";
        case ExtensionOptionType::secret:
            return "secret";
    }
    // Reached only by a value outside the enum. The switch has no default label, so compilers can
    // warn when a new type lacks a case.
    return "string";
}

template <>
std::optional<ExtensionOptionType> fromRaw<ExtensionOptionType>(std::string_view raw) {
    return findRaw(kAllExtensionOptionTypes, raw);
}

json::Json ExtensionOption::toJson() const {
    json::Json object = json::Json::object();
    object["identifier"] = identifier;
    object["label"] = label;
    object["type"] = std::string(toRaw(type));
    json::setOptional(object, "defaultValue", defaultValue);
    json::setOptional(object, "options", options);
    return object;
}

ExtensionOption ExtensionOption::fromJson(const json::Json& object) {
    json::asObject(object, "option");
    ExtensionOption option;
    option.identifier = json::required<std::string>(object, "identifier");
    option.label = json::required<std::string>(object, "label");
    const auto rawType = json::required<std::string>(object, "type");
    const auto type = fromRaw<ExtensionOptionType>(rawType);
    // A missing or non-text "type" has already thrown above; this covers text that names no type,
    // such as "number".
    if (!type) throw Error(json::kErrorDomain, 4, "Unknown option type \"" + rawType + "\".");
    option.type = *type;
    option.defaultValue = json::optional<std::string>(object, "defaultValue");
    option.options = json::optional<std::vector<std::string>>(object, "options");
    return option;
}

}  // namespace core
