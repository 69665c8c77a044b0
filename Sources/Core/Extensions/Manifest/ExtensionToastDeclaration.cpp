/*
 * Reads and writes a toast whose message is held twice, as plain text and as a localized value.
 * Reading settles the localized value first and derives the plain text from it.
 */
#include "Core/Extensions/Manifest/ExtensionToastDeclaration.hpp"

#include "Core/Extensions/Manifest/ManifestJson.hpp"

namespace core {

using namespace manifestjson;

ExtensionToastDeclaration ExtensionToastDeclaration::make(
    std::string message, std::optional<std::string> style,
    std::optional<LocalizedStringValue> localizedMessage) {
    // Copies `message` rather than moving it, because the return still needs it.
    if (!localizedMessage) localizedMessage = LocalizedStringValue(message);
    return {std::move(message), std::move(localizedMessage), std::move(style)};
}

json::Json ExtensionToastDeclaration::toJson() const {
    Json object = Json::object();
    // A single entry is written as plain text, so {"de": "Hallo"} becomes "Hallo" and loses its
    // key.
    object["message"] = textForWriting(localizedMessage, message);
    json::setOptional(object, "style", style);
    return object;
}

ExtensionToastDeclaration ExtensionToastDeclaration::fromJson(const json::Json& object) {
    json::asObject(object, "toast");
    ExtensionToastDeclaration toast;
    toast.localizedMessage =
        requiredLocalizedText(object, {"message"}, {"messageLocales", "messages"}, "message");
    toast.message = toast.localizedMessage->description();
    toast.style = json::optional<std::string>(object, "style");
    return toast;
}

}  // namespace core
