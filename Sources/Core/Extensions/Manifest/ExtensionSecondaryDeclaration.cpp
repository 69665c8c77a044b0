/*
 * Converts a secondary-click declaration to and from JSON. Reading takes "type" as it stands,
 * without comparing it with a list of accepted texts, so an unfamiliar one passes through here and
 * is written back unchanged.
 */
#include "Core/Extensions/Manifest/ExtensionSecondaryDeclaration.hpp"

namespace core {

json::Json ExtensionSecondaryDeclaration::toJson() const {
    json::Json object = json::Json::object();
    object["type"] = type;
    json::setOptional(object, "value", value);
    json::setOptional(object, "message", message);
    return object;
}

ExtensionSecondaryDeclaration ExtensionSecondaryDeclaration::fromJson(const json::Json& object) {
    json::asObject(object, "secondary");
    ExtensionSecondaryDeclaration declaration;
    declaration.type = json::required<std::string>(object, "type");
    declaration.value = json::optional<std::string>(object, "value");
    declaration.message = json::optional<std::string>(object, "message");
    return declaration;
}

}  // namespace core
