// The readers that turn script values into the system's values, and the mapping of what a run
// recorded into its one action result.
#include "Core/Extensions/ShellResultMapper.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"

namespace app {

namespace {

// Works byte by byte. The cast is needed because std::tolower is undefined for negative values,
// which the bytes of non-ASCII text can be when char is signed.
std::string lowercased(std::string text) {
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The first present member among `keys`, taken as its text as it is (empty included); none
/// when none is present, or when the engine gives no text for the first present one.
std::optional<std::string> firstPresentText(const ScriptValues& values, JSValueRef object,
                                            std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        JSValueRef member = values.member(object, key);
        // Presence decides, not content: an empty member still ends the search, so later keys are
        // not consulted.
        if (values.isPresent(member)) return values.text(member);
    }
    return std::nullopt;
}

// A match wins over the selection whenever there is one, even if its text is empty.
std::string inputText(const VelloqJSHost::Request& request) {
    return request.context.match ? request.context.match->matchedText : request.context.selection.text;
}

}  // namespace

// The words "undefined" and "null" are what JavaScript's string conversion makes of those two
// values, so an unset member reads as absent. The price is that a script string spelling exactly
// "null" is dropped too, as is the empty text. Callers rely on this to chain fallbacks with a
// plain `if (!x)`.
std::optional<std::string> VelloqJSHost::stringValue(const ScriptValues& values, JSValueRef value) {
    if (!value) return std::nullopt;
    std::string text = values.text(value).value_or("");
    if (text.empty() || text == "undefined" || text == "null") return std::nullopt;
    return text;
}

std::optional<core::RichPasteboardPayload> VelloqJSHost::parseRichPayload(const ScriptValues& values,
                                                                          JSValueRef value) {
    if (!values.isObject(value)) return std::nullopt;
    core::RichPasteboardPayload payload;
    // The order of the keys is their priority. For {text: "", string: "a"} the plain text is "",
    // since `text` is present and comes first.
    payload.plainText =
        firstPresentText(values, value, {"public.utf8-plain-text", "text", "plainText", "string"});
    payload.rtf = firstPresentText(values, value, {"public.rtf", "rtf"});
    payload.html = firstPresentText(values, value, {"public.html", "html"});
    // Tests whether a form was given, not whether it holds anything, so {html: ""} still makes a
    // payload.
    if (!payload.plainText && !payload.rtf && !payload.html) return std::nullopt;
    return payload;
}

std::optional<std::string> VelloqJSHost::mimeType(const ScriptValues& values, JSValueRef object) {
    // `mimeType` is taken as written, while `type` counts only with a slash in it: "image/png" is
    // accepted, a plain "image" gives none.
    if (auto type = stringValue(values, values.member(object, "mimeType"))) return type;
    auto type = stringValue(values, values.member(object, "type"));
    if (type && type->find('/') != std::string::npos) return type;
    return std::nullopt;
}

// Gathers path, data, name and MIME type first, then picks the source: decodable data wins over a
// path. A result is marked temporary only when its bytes were written here, into
// `outputsDirectory`.
std::optional<core::FileOutputPayload> VelloqJSHost::parseFilePayload(
    const ScriptValues& values, JSValueRef value, JSValueRef options,
    const std::filesystem::path& outputsDirectory) {
    std::optional<std::string> path, data, filename, mime;
    if (values.isString(value)) {
        // A bare string is a path and nothing else; its name and MIME type can then come only from
        // `options`.
        path = stringValue(values, value);
    } else if (values.isObject(value)) {
        path = stringValue(values, values.member(value, "path"));
        if (!path) path = stringValue(values, values.member(value, "url"));
        data = stringValue(values, values.member(value, "data"));
        filename = stringValue(values, values.member(value, "filename"));
        if (!filename) filename = stringValue(values, values.member(value, "name"));
        mime = mimeType(values, value);
    } else {
        return std::nullopt;
    }
    // The options fill gaps and never override: {filename: "a.txt"} in the value beats {filename:
    // "b.txt"} in the options.
    if (values.isObject(options)) {
        if (!filename) filename = stringValue(values, values.member(options, "filename"));
        if (!filename) filename = stringValue(values, values.member(options, "name"));
        if (!mime) mime = mimeType(values, options);
    }
    // Without a given name the file's own last path component is used, so /tmp/x/report.pdf is
    // named report.pdf. The MIME type stays unset when neither argument supplied one.
    const auto named = [&](const std::filesystem::path& url, bool temporary) {
        return core::FileOutputPayload(url, filename ? filename : std::optional(url.filename().string()),
                                       mime, temporary);
    };
    if (data) {
        // Data that does not decode as base64 falls through to the path below. Once it has
        // decoded, a failed write ends with none and the path is not tried.
        if (const auto bytes = core::json::base64Decode(*data)) {
            const auto url =
                core::ShellResultMapper::writeTemporaryOutput(*bytes, filename, mime, outputsDirectory);
            if (!url) return std::nullopt;
            return named(*url, true);
        }
    }
    if (path) {
        const auto url = core::ShellResultMapper::parseExistingFileURL(*path);
        if (!url) return std::nullopt;
        return named(*url, false);
    }
    return std::nullopt;
}

// The value's own action wins over the one in `options`. The name is lowercased but not checked
// against a list, so an unknown action reaches the caller as it is.
std::optional<std::string> VelloqJSHost::parseFileAction(const ScriptValues& values, JSValueRef value,
                                                         JSValueRef options) {
    if (values.isObject(value)) {
        if (auto action = stringValue(values, values.member(value, "action"))) return lowercased(*action);
    }
    if (values.isObject(options)) {
        if (auto action = stringValue(values, values.member(options, "action"))) return lowercased(*action);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> VelloqJSHost::parseURLFromJS(const ScriptValues& values,
                                                                  JSValueRef value) {
    if (!value) return std::nullopt;
    if (values.isString(value)) {
        const auto text = stringValue(values, value);
        return text ? core::ShellResultMapper::parseExistingFileURL(*text) : std::nullopt;
    }
    if (values.isObject(value)) {
        // The first usable member is final: when `path` holds text that gives no existing file,
        // `url` is not tried. An empty `path` counts as absent, so then `url` is read.
        if (const auto path = stringValue(values, values.member(value, "path"))) {
            return core::ShellResultMapper::parseExistingFileURL(*path);
        }
        if (const auto url = stringValue(values, values.member(value, "url"))) {
            return core::ShellResultMapper::parseExistingFileURL(*url);
        }
    }
    return std::nullopt;
}

// Unknown names and elements that are not strings are skipped without failing the call. Order and
// repeats are kept: ["Shift", "foo", "shift"] gives shift twice.
std::vector<core::KeyPressSpec::KeyModifier> VelloqJSHost::mapModifiers(const ScriptValues& values,
                                                                        JSValueRef list) {
    using Modifier = core::KeyPressSpec::KeyModifier;
    std::vector<Modifier> modifiers;
    for (JSValueRef element : values.elements(list)) {
        if (!values.isString(element)) continue;
        const auto name = lowercased(values.text(element).value_or(""));
        if (name == "command")
            modifiers.push_back(Modifier::command);
        else if (name == "shift")
            modifiers.push_back(Modifier::shift);
        else if (name == "option")
            modifiers.push_back(Modifier::option);
        else if (name == "control")
            modifiers.push_back(Modifier::control);
    }
    return modifiers;
}

core::StatusFeedback::Style VelloqJSHost::mapToastStyle(std::string_view style) {
    const auto name = lowercased(std::string(style));
    if (name == "success") return core::StatusFeedback::Style::success;
    if (name == "error") return core::StatusFeedback::Style::error;
    // Anything unrecognised, the empty text included, becomes info.
    return core::StatusFeedback::Style::info;
}

core::ConfigurationRequest VelloqJSHost::parseConfiguration(const ScriptValues& values, JSValueRef value,
                                                            const std::string& actionID) {
    // The action's identifier is set before the value is looked at, so a call without an object
    // still yields a usable request.
    core::ConfigurationRequest request{actionID};
    if (!values.isObject(value)) return request;
    request.reason = stringValue(values, values.member(value, "reason"));
    for (JSValueRef element : values.elements(values.member(value, "missing"))) {
        // Strings are kept as they are, without the filter of `stringValue`, so an empty one stays
        // in the list.
        if (values.isString(element)) request.missingOptionIDs.push_back(values.text(element).value_or(""));
    }
    return request;
}

// Recognises a promise by its shape, so one made by a script library passes as well as a native
// one. A function is an object in JavaScript, which is why the object test accepts a callable
// `then`.
bool VelloqJSHost::isPromiseLike(const ScriptValues& values, JSValueRef value) {
    if (!values.isObject(value)) return false;
    JSValueRef then = values.member(value, "then");
    return values.isPresent(then) && values.isObject(then);
}

// The non-template overload is preferred for a shortcut, and the generic one passes the rest
// through. Both spell out their return type because std::visit needs the same one from each
// alternative. An input given as empty text stays empty; only an absent one is replaced.
core::ActionResult VelloqJSHost::effectResult(const Effect& effect, const std::string& input) {
    return std::visit(core::Overloaded{
                          [&](const core::result::RunShortcut& shortcut) -> core::ActionResult {
                              return core::result::RunShortcut{shortcut.name, shortcut.input.value_or(input)};
                          },
                          [](const auto& other) -> core::ActionResult { return other; },
                      },
                      effect);
}

// Picks by strict precedence: exception, configuration request, effects with the toast, returned
// value, plain success. The first that applies decides, and what ranks below it is dropped.
core::ActionResult VelloqJSHost::makeActionResult(const EvaluationResult& result, const Request& request) {
    const std::string input = inputText(request);
    // Effects recorded before the script threw are discarded, so a failed run does not act
    // halfway.
    if (result.exceptionMessage) {
        return core::result::Toast{
            core::StatusFeedback{*result.exceptionMessage, core::StatusFeedback::Style::error}};
    }
    const auto& collected = result.collected;
    if (collected.configuration) return core::result::OpenConfiguration{*collected.configuration};
    std::vector<core::ActionResult> mapped;
    // The extra place is for the toast appended below.
    mapped.reserve(result.effects.size() + 1);
    for (const auto& effect : result.effects) mapped.push_back(effectResult(effect, input));
    // The toast goes after the effects, which keep their recorded order: two effects and a toast
    // make a sequence of three, a toast alone is returned unwrapped.
    if (collected.toast) {
        if (mapped.empty()) return core::result::Toast{*collected.toast};
        mapped.push_back(core::result::Toast{*collected.toast});
        return core::result::Sequence{std::move(mapped)};
    }
    if (mapped.size() == 1) return std::move(mapped.front());
    if (!mapped.empty()) return core::result::Sequence{std::move(mapped)};
    // Reached only when nothing was requested, so a script that records an effect and also returns
    // text loses the text. The promise's value goes before the direct one.
    const auto& value = result.asyncReturnValue ? result.asyncReturnValue : collected.returnValue;
    if (value) {
        // The text is tested as a file result first, because after the line below it could only be
        // plain text.
        if (auto file = core::ShellResultMapper::detectFileResult(*value)) return *file;
        return core::result::Text{*value};
    }
    return core::result::Success{};
}

}  // namespace app
