/*
 * Maps between action kinds and their texts at two levels of strictness. The raw-value and JSON
 * functions deal in canonical texts, while the functions in `extensionActionKind` accept an
 * author's spelling through a table of lower-case names and aliases. Text that the table does not
 * know becomes `url` in `fromRawType`, so a caller that must notice it has to ask `isRecognized`
 * or `recognizing`.
 */
#include "Core/Extensions/Manifest/ExtensionActionKind.hpp"

#include <utility>

#include "Core/System/Text.hpp"

namespace core {

std::string_view toRaw(ExtensionActionKind kind) {
    switch (kind) {
        case ExtensionActionKind::url:
            return "url";
        case ExtensionActionKind::js:
            return "js";
        case ExtensionActionKind::applescript:
            return "applescript";
        case ExtensionActionKind::shellInline:
            return "shellInline";
        case ExtensionActionKind::scriptFile:
            return "scriptFile";
        case ExtensionActionKind::textSnippet:
            return "textSnippet";
        case ExtensionActionKind::webSearch:
            return "webSearch";
        case ExtensionActionKind::keyPress:
            return "keyPress";
        case ExtensionActionKind::service:
            return "service";
        case ExtensionActionKind::shortcut:
            return "shortcut";
        case ExtensionActionKind::group:
            return "group";
    }
    return "url";
}

template <>
std::optional<ExtensionActionKind> fromRaw<ExtensionActionKind>(std::string_view raw) {
    return findRaw(kAllExtensionActionKinds, raw);
}

namespace extensionActionKind {
namespace {

// Entries must be lower-case, since `recognizing` lower-cases its input before comparing; an entry
// written "webSearch" could never match. The canonical texts are listed beside the aliases because
// this table is the only one searched here.
constexpr std::array<std::pair<std::string_view, ExtensionActionKind>, 23> kAccepted = {{
    {"url", ExtensionActionKind::url},
    {"urltemplate", ExtensionActionKind::url},
    {"js", ExtensionActionKind::js},
    {"javascript", ExtensionActionKind::js},
    {"applescript", ExtensionActionKind::applescript},
    {"shellinline", ExtensionActionKind::shellInline},
    {"shell", ExtensionActionKind::shellInline},
    {"scriptfile", ExtensionActionKind::scriptFile},
    {"script", ExtensionActionKind::scriptFile},
    {"textsnippet", ExtensionActionKind::textSnippet},
    {"snippet", ExtensionActionKind::textSnippet},
    {"text", ExtensionActionKind::textSnippet},
    {"websearch", ExtensionActionKind::webSearch},
    {"web", ExtensionActionKind::webSearch},
    {"search", ExtensionActionKind::webSearch},
    {"keypress", ExtensionActionKind::keyPress},
    {"keys", ExtensionActionKind::keyPress},
    {"service", ExtensionActionKind::service},
    {"servicemenu", ExtensionActionKind::service},
    {"shortcut", ExtensionActionKind::shortcut},
    {"keyboardshortcut", ExtensionActionKind::shortcut},
    {"group", ExtensionActionKind::group},
    {"subactions", ExtensionActionKind::group},
}};

}  // namespace

std::optional<ExtensionActionKind> recognizing(std::string_view text) {
    // " JavaScript " becomes "javascript" and yields `js`; "key press" keeps its inner space and
    // matches nothing.
    const auto key = text::lowercasedRoot(text::trim(text));
    for (const auto& [accepted, kind] : kAccepted) {
        if (accepted == key) return kind;
    }
    return std::nullopt;
}

bool isRecognized(const std::optional<std::string>& rawType) {
    // The order matters: the optional is tested before it is dereferenced. Blank text passes
    // although `recognizing` finds nothing for it, as it stands for the default kind.
    return !rawType || text::isBlank(*rawType) || recognizing(*rawType).has_value();
}

ExtensionActionKind fromRawType(std::string_view rawType) {
    return recognizing(rawType).value_or(ExtensionActionKind::url);
}

}  // namespace extensionActionKind

json::Json toJson(ExtensionActionKind kind) { return std::string(toRaw(kind)); }

// Aliases are not accepted here: "shellInline" reads, "shell" throws.
ExtensionActionKind extensionActionKindFromJson(const json::Json& value) {
    return json::asRawEnum<ExtensionActionKind>(value, "kind");
}

}  // namespace core
