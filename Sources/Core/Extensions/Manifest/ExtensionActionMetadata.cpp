/*
 * Reads and writes one action of a manifest, including its nested sub-actions. Reading accepts
 * several spellings for some keys, while writing uses one spelling for each. Title and loading
 * message exist both as plain and as localized text; `make` and the JSON reader fill in the plain
 * form from the localized one, and the writer depends on that. The type stays as the author's text
 * and is turned into a kind only when `kind` is called.
 */
#include "Core/Extensions/Manifest/ExtensionActionMetadata.hpp"

#include "Core/Extensions/Manifest/ManifestJson.hpp"

namespace core {

using namespace manifestjson;

namespace {

// An absent key gives nothing, whereas an error thrown by `decode` reaches the caller, so a broken
// record is not mistaken for a missing one.
template <typename T, typename Decode>
std::optional<T> optionalRecord(const Json& object, std::string_view key, Decode decode) {
    if (!json::has(object, key)) return std::nullopt;
    return decode(object.at(std::string(key)));
}

// Fills whichever form is missing from the other. When both are given they stay as they are, even
// if they differ; when neither is, both stay empty.
void deriveTexts(std::optional<std::string>& text, std::optional<LocalizedStringValue>& localized) {
    if (text && !localized) localized = LocalizedStringValue(*text);
    if (!text && localized) text = localized->description();
}

}  // namespace

// Use this when building an action in code: the fields are taken by value, completed and returned.
ExtensionActionMetadata ExtensionActionMetadata::make(ExtensionActionMetadata fields) {
    deriveTexts(fields.title, fields.localizedTitle);
    deriveTexts(fields.loadingMessage, fields.localizedLoadingMessage);
    return fields;
}

ExtensionActionKind ExtensionActionMetadata::kind() const {
    // A missing type and an unrecognized one both end as `url`, the latter inside `fromRawType`.
    // The temporary string lives until that call returns, so passing a view of it is sound.
    return extensionActionKind::fromRawType(type.value_or("url"));
}

json::Json ExtensionActionMetadata::toJson() const {
    Json object = Json::object();
    json::setOptional(object, "id", id);
    // The plain title decides whether the key is written; an action holding only `localizedTitle`
    // would lose its title here, which `make` prevents.
    if (title) object["title"] = textForWriting(localizedTitle, *title);
    json::setOptional(object, "icon", icon);
    json::setOptional(object, "script", script);
    json::setOptional(object, "url", url);
    json::setOptional(object, "regex", regex);
    json::setOptional(object, "type", type);
    json::setOptional(object, "scriptCode", scriptCode);
    if (requirements) object["requirements"] = core::toJson(*requirements);
    json::setOptional(object, "async", isAsync);
    if (options) object["options"] = listToJson(*options);
    if (subActions) object["subActions"] = listToJson(*subActions);
    json::setOptional(object, "keyPress", keyPress);
    json::setOptional(object, "serviceName", serviceName);
    json::setOptional(object, "shortcutName", shortcutName);
    json::setOptional(object, "menuRelevance", menuRelevance);
    json::setOptional(object, "loading", loading);
    if (loadingMessage) object["loadingMessage"] = textForWriting(localizedLoadingMessage, *loadingMessage);
    if (secondary) object["secondary"] = secondary->toJson();
    if (toast) object["toast"] = toast->toJson();
    if (secondaryToast) object["secondaryToast"] = secondaryToast->toJson();
    json::setOptional(object, "keywords", keywords);
    json::setOptional(object, "inline", isInline);
    if (output) object["output"] = std::string(toRaw(*output));
    if (result) object["result"] = std::string(toRaw(*result));
    return object;
}

ExtensionActionMetadata ExtensionActionMetadata::fromJson(const json::Json& object) {
    return extensionActionMetadata::fromJson(object, 0);
}

ExtensionActionMetadata extensionActionMetadata::fromJson(const json::Json& object, int depth) {
    // Checked before anything is decoded, which bounds the recursion for deeply nested input. The
    // top action has depth 0, so sub-actions at depth `kMaxNesting` still load and the next level
    // throws.
    if (depth > ExtensionActionMetadata::kMaxNesting) {
        throw Error(json::kErrorDomain, 4, "Sub-actions are nested too deeply.");
    }
    json::asObject(object, "action");
    ExtensionActionMetadata action;
    // An action read with "identifier" is written back with "id"; the other alternative spellings
    // are likewise replaced on writing.
    action.id = optionalFirst<std::string>(object, {"id", "identifier"});

    action.localizedTitle = localizedText(object, {"title", "Title"}, {"titleLocales", "titles"});
    // The plain text is taken from the localized value, so after reading the two are either both
    // set or both empty.
    if (action.localizedTitle) action.title = action.localizedTitle->description();

    action.icon = optionalFirst<std::string>(object, {"icon", "Icon"});
    action.script = optionalFirst<std::string>(object, {"script", "Script"});
    action.url = optionalFirst<std::string>(object, {"url", "URL"});
    action.regex = optionalFirst<std::string>(object, {"regex", "Regular Expression"});
    // Kept unchecked and unchanged: an unknown type does not fail the load, and `toJson` writes
    // the same text back.
    action.type = json::optional<std::string>(object, "type");
    action.scriptCode = json::optional<std::string>(object, "scriptCode");
    action.requirements =
        optionalRecord<ActionRequirements>(object, "requirements", actionRequirementsFromJson);
    action.isAsync = json::optional<bool>(object, "async");
    action.options =
        optionalListFirst<ExtensionOptionMetadata>(object, {"options"}, ExtensionOptionMetadata::fromJson);
    // Each entry is read by this same function one level deeper; passing `depth` unchanged would
    // disable the nesting limit.
    action.subActions = optionalListFirst<ExtensionActionMetadata>(
        object, {"subActions", "sub-actions"},
        [depth](const Json& entry) { return fromJson(entry, depth + 1); });
    action.keyPress = json::optional<std::string>(object, "keyPress");
    action.serviceName = json::optional<std::string>(object, "serviceName");
    action.shortcutName = json::optional<std::string>(object, "shortcutName");
    action.menuRelevance = json::optional<std::string>(object, "menuRelevance");
    action.loading = json::optional<bool>(object, "loading");

    action.localizedLoadingMessage = localizedText(object, {"loadingMessage"}, {"loadingMessageLocales"});
    if (action.localizedLoadingMessage) action.loadingMessage = action.localizedLoadingMessage->description();

    action.secondary = optionalRecord<ExtensionSecondaryDeclaration>(object, "secondary",
                                                                     ExtensionSecondaryDeclaration::fromJson);
    action.toast =
        optionalRecord<ExtensionToastDeclaration>(object, "toast", ExtensionToastDeclaration::fromJson);
    // Two spellings are accepted, while `optionalRecord` looks up a single key, hence the separate
    // lookup. With neither present the pointer is null and the member stays empty.
    if (const auto* value = firstPresent(object, {"secondaryToast", "secondary-toast"})) {
        action.secondaryToast = ExtensionToastDeclaration::fromJson(*value);
    }
    action.keywords = manifestjson::keywords(object);
    action.isInline = json::optional<bool>(object, "inline");
    action.output = rawEnumFirst<ExtensionOutputKind>(object, {"output", "Output"});
    action.result = rawEnumFirst<ExtensionResultDelivery>(object, {"result", "Result"});
    return action;
}

}  // namespace core
