/*
 * Converts a package manifest between JSON and its struct and derives the system-wide ids of its
 * actions. Decoding accepts several spellings of a key and resolves the plain name and description
 * from their localized values, while encoding writes one canonical spelling. Faults in the action
 * list are swallowed here, whereas a missing name or identifier ends the decoding with an error.
 */
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

#include "Core/Extensions/Manifest/ManifestJson.hpp"

namespace core {

using namespace manifestjson;

namespace {

// An action list that decodes whole, or nothing.
std::optional<std::vector<ExtensionActionMetadata>> readableActionList(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<ExtensionActionMetadata> actions;
    actions.reserve(value.size());
    // One faulty entry discards the whole list; dropping just that entry would shift the indices
    // from which ids are built for actions without one.
    try {
        for (const auto& entry : value) actions.push_back(ExtensionActionMetadata::fromJson(entry));
    } catch (const Error&) {
        return std::nullopt;
    }
    return actions;
}

// The key's presence, not its content, decides between "actions" and "Actions": an unreadable
// "actions" is not replaced by "Actions". Either failure does fall through to the single "action",
// and if that fails too the package simply has no actions. An empty list that decodes counts as an
// answer, so "action" is then ignored.
std::vector<ExtensionActionMetadata> decodeActions(const Json& object) {
    std::optional<std::vector<ExtensionActionMetadata>> actions;
    if (json::has(object, "actions")) {
        actions = readableActionList(object.at("actions"));
    } else if (json::has(object, "Actions")) {
        actions = readableActionList(object.at("Actions"));
    }
    if (actions) return std::move(*actions);
    if (json::has(object, "action")) {
        try {
            return {ExtensionActionMetadata::fromJson(object.at("action"))};
        } catch (const Error&) {
            return {};
        }
    }
    return {};
}

}  // namespace

ExtensionMetadata ExtensionMetadata::make(ExtensionMetadata fields) {
    if (!fields.localizedName) fields.localizedName = LocalizedStringValue(fields.name);
    if (!fields.localizedDescription && fields.description) {
        fields.localizedDescription = LocalizedStringValue(*fields.description);
    }
    return fields;
}

// With identifier "com.a", the id "tools" gives "com.a.tools", "x.y" stays "x.y", and an entry
// without an id at index 2 gives "com.a.action.2". That last form changes when entries are
// reordered. An index outside the list throws std::out_of_range.
std::string ExtensionMetadata::uniformActionID(std::size_t index) const {
    const auto& id = actions.at(index).id;
    if (!id) return identifier + ".action." + std::to_string(index);
    if (id->find('.') != std::string::npos) return *id;
    return identifier + "." + *id;
}

json::Json ExtensionMetadata::toJson() const {
    Json object = Json::object();
    object["identifier"] = identifier;
    object["name"] = textForWriting(localizedName, name);
    // Only a description with two or more languages is written as a localized object; otherwise
    // the plain text is used, and the key is left out when there is none.
    if (localizedDescription && localizedDescription->values.size() > 1) {
        object["description"] = localizedDescription->toJson();
    } else {
        json::setOptional(object, "description", description);
    }
    json::setOptional(object, "author", author);
    object["actions"] = listToJson(actions);
    if (options) object["options"] = listToJson(*options);
    json::setOptional(object, "version", version);
    json::setOptional(object, "capabilities", capabilities);
    json::setOptional(object, "minVelloqVersion", minVelloqVersion);
    json::setOptional(object, "keywords", keywords);
    if (output) object["output"] = std::string(toRaw(*output));
    if (result) object["result"] = std::string(toRaw(*result));
    return object;
}

ExtensionMetadata ExtensionMetadata::fromJson(const json::Json& value) {
    json::asObject(value, "manifest");
    ExtensionMetadata manifest;
    manifest.identifier = identifierOf(value);
    manifest.localizedName = requiredLocalizedText(value, {"name", "Name"}, {"nameLocales", "names"}, "name");
    // The plain text is taken from the localized value, so it depends on the locale at this
    // moment; decoding again under another locale may give another name, and the two manifests
    // then compare unequal.
    manifest.name = manifest.localizedName->description();

    manifest.localizedDescription =
        localizedText(value, {"description", "Description"}, {"descriptionLocales", "descriptions"});
    if (manifest.localizedDescription) manifest.description = manifest.localizedDescription->description();

    manifest.author = json::lenient<std::string>(value, "author");
    manifest.actions = decodeActions(value);
    manifest.options = optionalListFirst<ExtensionOptionMetadata>(value, {"options", "Options"},
                                                                  ExtensionOptionMetadata::fromJson);
    manifest.version = json::optional<std::string>(value, "version");
    manifest.capabilities = json::optional<std::vector<std::string>>(value, "capabilities");
    manifest.minVelloqVersion = json::optional<std::string>(value, "minVelloqVersion");
    manifest.keywords = manifestjson::keywords(value);
    manifest.output = rawEnumFirst<ExtensionOutputKind>(value, {"output", "Output"});
    manifest.result = rawEnumFirst<ExtensionResultDelivery>(value, {"result", "Result"});
    return manifest;
}

}  // namespace core
