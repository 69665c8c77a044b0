/*
 * Builds one declared option from parts or from JSON and writes it back under canonical keys. Both
 * ways of building leave the label present as plain text and as a localized value, which encoding
 * then combines into one "label" member.
 */
#include "Core/Extensions/Manifest/ExtensionOptionMetadata.hpp"

#include "Core/Extensions/Manifest/ManifestJson.hpp"

namespace core {

using namespace manifestjson;

ExtensionOptionMetadata ExtensionOptionMetadata::make(std::string identifier, std::string label,
                                                      std::string type,
                                                      std::optional<std::string> defaultValue,
                                                      std::optional<std::vector<std::string>> values,
                                                      std::optional<LocalizedStringValue> localizedLabel) {
    // Must come before the return, which moves the label away.
    if (!localizedLabel) localizedLabel = LocalizedStringValue(label);
    // The order is that of the struct's fields, not of the parameters: the localized label comes
    // third, before the type.
    return {std::move(identifier), std::move(label),        std::move(localizedLabel),
            std::move(type),       std::move(defaultValue), std::move(values)};
}

json::Json ExtensionOptionMetadata::toJson() const {
    Json object = Json::object();
    object["identifier"] = identifier;
    object["label"] = textForWriting(localizedLabel, label);
    object["type"] = type;
    json::setOptional(object, "default", defaultValue);
    json::setOptional(object, "values", values);
    return object;
}

ExtensionOptionMetadata ExtensionOptionMetadata::fromJson(const json::Json& object) {
    json::asObject(object, "option");
    ExtensionOptionMetadata option;
    option.identifier = identifierOf(object);
    option.localizedLabel =
        requiredLocalizedText(object, {"label", "Label"}, {"labelLocales", "labels"}, "label");
    option.label = option.localizedLabel->description();

    auto type = optionalFirst<std::string>(object, {"type"});
    // The capitalised key is the last resort and is required, so an option with neither spelling
    // fails here.
    option.type = type ? std::move(*type) : json::required<std::string>(object, "Type");
    option.defaultValue = optionalFirst<std::string>(object, {"default", "Default"});
    // Inside an option, "options" is another name for its choices, not a list of nested options.
    option.values = optionalFirst<std::vector<std::string>>(object, {"values", "options", "Options"});
    return option;
}

}  // namespace core
