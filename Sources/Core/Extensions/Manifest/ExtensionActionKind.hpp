#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// The kinds of extension action the system runs. The raw value is the canonical text
/// ("url", "js", "applescript", "shellInline", "scriptFile", "textSnippet", "webSearch",
/// "keyPress", "service", "shortcut", "group").
enum class ExtensionActionKind {
    url,
    js,
    applescript,
    shellInline,
    scriptFile,
    textSnippet,
    webSearch,
    keyPress,
    service,
    shortcut,
    group,
};

inline constexpr std::array<ExtensionActionKind, 11> kAllExtensionActionKinds = {
    ExtensionActionKind::url,         ExtensionActionKind::js,         ExtensionActionKind::applescript,
    ExtensionActionKind::shellInline, ExtensionActionKind::scriptFile, ExtensionActionKind::textSnippet,
    ExtensionActionKind::webSearch,   ExtensionActionKind::keyPress,   ExtensionActionKind::service,
    ExtensionActionKind::shortcut,    ExtensionActionKind::group,
};

std::string_view toRaw(ExtensionActionKind kind);
/// The canonical text only, exactly as written.
template <>
std::optional<ExtensionActionKind> fromRaw<ExtensionActionKind>(std::string_view raw);

namespace extensionActionKind {

/// The kind an author's text names: trimmed, lower-cased, then one of the canonical texts or an
/// alias ("javascript", "shell", "script", "snippet", "text", "web", "search", "keys",
/// "servicemenu", "keyboardshortcut", "subactions", "urltemplate"). Nothing else is normalised.
std::optional<ExtensionActionKind> recognizing(std::string_view text);
/// True for no text, a blank text, or a text that `recognizing` knows.
bool isRecognized(const std::optional<std::string>& rawType);
/// `recognizing`, else `url`.
ExtensionActionKind fromRawType(std::string_view rawType);

}  // namespace extensionActionKind

/// The canonical text as a JSON string.
json::Json toJson(ExtensionActionKind kind);
/// Exactly a canonical text, else core::Error.
ExtensionActionKind extensionActionKindFromJson(const json::Json& value);

}  // namespace core
