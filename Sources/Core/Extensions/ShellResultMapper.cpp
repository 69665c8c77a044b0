/*
 * Turns what a script printed into an action result, in two independent ways. Text that parses as
 * a JSON object with a "type" is first decoded whole into a plain structure and then mapped to one
 * result, recursively for a sequence; text that is a single path or file URL becomes a file result
 * if that file exists. An empty optional means "not this form", so the caller can try the next
 * reading. File content embedded in the JSON is written to the outputs folder during mapping,
 * before any result is carried out.
 */
#include "Core/Extensions/ShellResultMapper.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <vector>

#include "Core/Actions/ActionError.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MimeTypes.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"
#include "Core/System/UUID.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;
using json::Json;

// Deeper nesting of "effect" and "actions" is refused rather than followed: the output of a
// script is outside input, and each level costs a stack frame here.
constexpr int kMaxNesting = 512;

// The script JSON output: every member but "type" optional, null counting as missing.
struct ScriptJSONOutput {
    std::string type;
    std::optional<std::string> value;
    std::optional<std::string> message;
    std::optional<std::string> style;
    std::optional<std::vector<std::string>> missing;
    std::optional<std::string> reason;
    // A shared pointer, since a structure cannot hold itself by value.
    std::shared_ptr<const ScriptJSONOutput> effect;  // decoded with the rest, never used
    std::optional<std::string> key;
    std::optional<std::vector<std::string>> modifiers;
    std::optional<std::string> name;
    std::optional<std::string> shortcutName;
    std::optional<std::string> input;
    std::optional<std::string> title;
    std::optional<std::string> body;
    // A vector may be declared with a type that is still incomplete, which lets the structure
    // contain a list of itself.
    std::optional<std::vector<ScriptJSONOutput>> actions;
    std::optional<std::string> identifier;
    std::optional<bool> keepVisible;
    std::optional<std::string> html;
    std::optional<std::string> rtf;
    std::optional<std::string> path;
    std::optional<std::string> url;
    std::optional<std::string> data;
    std::optional<std::string> filename;
    std::optional<std::string> mimeType;
    std::optional<std::string> action;
};

// Throws core::Error on anything that is not a script JSON output.
ScriptJSONOutput decode(const Json& object, int depth) {
    // The outermost object has depth 0, so depth 512 is still decoded and 513 is refused. The
    // recursion in map needs no limit of its own, because it only follows what was decoded here.
    if (depth > kMaxNesting) throw Error(json::kErrorDomain, 1, "Script output nested too deeply.");
    json::asObject(object, "script output");
    ScriptJSONOutput output;
    output.type = json::required<std::string>(object, "type");
    output.value = json::optional<std::string>(object, "value");
    output.message = json::optional<std::string>(object, "message");
    output.style = json::optional<std::string>(object, "style");
    output.missing = json::optional<std::vector<std::string>>(object, "missing");
    output.reason = json::optional<std::string>(object, "reason");
    // Although the result is not used, a malformed "effect" throws and so rejects the whole
    // output.
    if (json::has(object, "effect")) {
        output.effect = std::make_shared<const ScriptJSONOutput>(decode(object.at("effect"), depth + 1));
    }
    output.key = json::optional<std::string>(object, "key");
    output.modifiers = json::optional<std::vector<std::string>>(object, "modifiers");
    output.name = json::optional<std::string>(object, "name");
    output.shortcutName = json::optional<std::string>(object, "shortcutName");
    output.input = json::optional<std::string>(object, "input");
    output.title = json::optional<std::string>(object, "title");
    output.body = json::optional<std::string>(object, "body");
    if (json::has(object, "actions")) {
        const Json& list = object.at("actions");
        if (!list.is_array()) throw json::typeMismatch("actions", "an array");
        std::vector<ScriptJSONOutput> actions;
        actions.reserve(list.size());
        // One bad element throws out of the loop: a list is taken completely or the output is not
        // read as JSON at all.
        for (const Json& element : list) actions.push_back(decode(element, depth + 1));
        output.actions = std::move(actions);
    }
    output.identifier = json::optional<std::string>(object, "identifier");
    output.keepVisible = json::optional<bool>(object, "keepVisible");
    output.html = json::optional<std::string>(object, "html");
    output.rtf = json::optional<std::string>(object, "rtf");
    output.path = json::optional<std::string>(object, "path");
    output.url = json::optional<std::string>(object, "url");
    output.data = json::optional<std::string>(object, "data");
    output.filename = json::optional<std::string>(object, "filename");
    output.mimeType = json::optional<std::string>(object, "mimeType");
    output.action = json::optional<std::string>(object, "action");
    return output;
}

// The common answer when a file result has no file to offer: nothing was named, the named file
// does not exist, or embedded data could not be stored.
ActionResult notFoundToast() {
    return result::Toast{
        StatusFeedback{L("File not found"), StatusFeedback::Style::error, std::nullopt, false, false}};
}

Error scriptError(std::string message) {
    return Error(std::string(actionErrorDomain), actionErrorCode, std::move(message));
}

// Looks at decoded characters rather than bytes. In UTF-8 the letter "À" is the bytes C3 80, and a
// check by byte would take the 80 for a control character.
bool hasControlCharacter(std::string_view name) {
    for (char32_t c : text::scalars(name)) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

// "~user" and "~user/rest": that user's home folder; an unknown user leaves the text as it is.
fs::path expandTilde(const std::string& path) {
    if (path.empty() || path.front() != '~') return path;
    if (path == "~" || path.starts_with("~/")) return files::expandTilde(path);
    const auto slash = path.find('/');
    // For "~anna/x" the slash is at 5, so 4 characters from position 1 give "anna"; without a
    // slash the rest of the text is the name.
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    // getpwnam_r stores the entry's strings in this buffer, not in static storage shared between
    // threads. An entry that does not fit makes the call fail, and the path is then left
    // unexpanded.
    std::array<char, 4096> buffer;
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return path;
    }
    // Copies the folder out of the buffer, which ends with this function.
    fs::path home(found->pw_dir);
    return slash == std::string::npos ? home : home / path.substr(slash + 1);
}

// Finds the file that an output refers to. Embedded data comes first; if it is not valid base64,
// the location members are tried instead. Once the data has been decoded, the outcome of writing
// it is final, and a failed write does not fall back to a path.
std::optional<fs::path> resolveFileURL(const ScriptJSONOutput& output, const fs::path& outputs) {
    if (output.data) {
        if (const auto bytes = json::base64Decode(*output.data)) {
            return ShellResultMapper::writeTemporaryOutput(*bytes, output.filename, output.mimeType, outputs);
        }
    }
    // Chosen by presence, not by content: an empty "path" still hides "url" and "value", and the
    // result is then no file. All branches are members of the same type, so the reference binds to
    // the member itself without a copy.
    const std::optional<std::string>& location = output.path  ? output.path
                                                 : output.url ? output.url
                                                              : output.value;
    if (!location) return std::nullopt;
    const std::string trimmed = text::trim(*location);
    if (trimmed.empty()) return std::nullopt;
    return ShellResultMapper::parseExistingFileURL(trimmed);
}

ActionResult mapFileOutput(const ScriptJSONOutput& output, const fs::path& outputs) {
    const auto url = resolveFileURL(output, outputs);
    if (!url) return notFoundToast();
    FileOutputPayload payload(*url,
                              output.filename ? output.filename : std::optional(url->filename().string()),
                              output.mimeType, output.data.has_value());
    // An unknown action is ignored and the plain file result is returned.
    if (output.action) {
        const std::string action = text::lowercasedRoot(*output.action);
        if (action == "copy" || action == "copyfile") return result::CopyFile{*url};
        if (action == "save" || action == "savefile") return result::SaveFile{*url};
    }
    return result::File{std::move(payload)};
}

// Letter case does not matter and the order given is kept. Names that are not recognized are
// skipped, so ["cmd", "foo", "Shift"] gives command and shift.
std::vector<KeyPressSpec::KeyModifier> mapModifiers(const std::optional<std::vector<std::string>>& names) {
    std::vector<KeyPressSpec::KeyModifier> modifiers;
    if (!names) return modifiers;
    for (const auto& name : *names) {
        const std::string lower = text::lowercasedRoot(name);
        if (lower == "command" || lower == "cmd") {
            modifiers.push_back(KeyPressSpec::KeyModifier::command);
        } else if (lower == "shift") {
            modifiers.push_back(KeyPressSpec::KeyModifier::shift);
        } else if (lower == "option" || lower == "alt") {
            modifiers.push_back(KeyPressSpec::KeyModifier::option);
        } else if (lower == "control" || lower == "ctrl") {
            modifiers.push_back(KeyPressSpec::KeyModifier::control);
        }
    }
    return modifiers;
}

// Maps one decoded object to a result. Type names are compared exactly, including case, with a few
// aliases. A missing value mostly gives a quiet success instead of an error, and so does an
// unknown type: output that decodes as JSON is therefore never shown as text, even if nothing here
// understands it.
ActionResult map(const ScriptJSONOutput& o, std::string_view actionID, const fs::path& outputs) {
    const std::string& type = o.type;
    // The explicit ActionResult gives both branches of the conditional a common type, to which
    // Success converts.
    if (type == "paste") return o.value ? ActionResult(result::Paste{*o.value}) : result::Success{};
    if (type == "copy") return o.value ? ActionResult(result::Copy{*o.value}) : result::Success{};
    if (type == "pasteContent" || type == "paste-content") {
        return result::PasteContent{RichPasteboardPayload{o.value, o.rtf, o.html, {}}};
    }
    if (type == "copyContent" || type == "copy-content") {
        return result::CopyContent{RichPasteboardPayload{o.value, o.rtf, o.html, {}}};
    }
    // Unlike paste and copy, a cut without a value is still carried out, with empty text.
    if (type == "cut") return result::Cut{o.value.value_or("")};
    if (type == "openURL" || type == "url") {
        if (!o.value) return result::Success{};
        if (auto url = URL::parse(*o.value)) return result::OpenURL{std::move(*url)};
        return result::Success{};
    }
    if (type == "file") return mapFileOutput(o, outputs);
    if (type == "copyFile" || type == "copy-file") {
        const auto url = resolveFileURL(o, outputs);
        return url ? ActionResult(result::CopyFile{*url}) : notFoundToast();
    }
    if (type == "saveFile" || type == "save-file") {
        const auto url = resolveFileURL(o, outputs);
        return url ? ActionResult(result::SaveFile{*url}) : notFoundToast();
    }
    if (type == "keyPress" || type == "keypress") {
        if (!o.key || o.key->empty()) return result::Success{};
        return result::KeyPress{KeyPressSpec{*o.key, mapModifiers(o.modifiers)}};
    }
    if (type == "runShortcut" || type == "shortcut") {
        // An empty "name" hides "shortcutName", because only presence is tested here; the
        // emptiness check follows on whichever was chosen.
        const auto& name = o.name ? o.name : o.shortcutName;
        if (!name || name->empty()) return result::Success{};
        // Here "input" goes before "value"; for a share service below it is the other way round.
        return result::RunShortcut{*name, o.input ? o.input : o.value};
    }
    if (type == "notify" || type == "notification") {
        // The message serves as the title when there is none, and as the body only when there is a
        // title, so it is not shown twice: title "A" with message "B" gives "A" and "B", while
        // message "B" alone gives the title "B" and an empty body.
        const std::string title = o.title ? *o.title : o.message ? *o.message : "Quorin Action";
        const std::string body = o.body ? *o.body : o.title ? o.message.value_or("") : "";
        return result::Notify{title, body};
    }
    if (type == "shareService" || type == "share") {
        if (!o.identifier || o.identifier->empty()) {
            // Returned as a failure, not thrown: actionResult catches errors and would then report
            // that the text is not JSON output, hiding this message.
            return result::Failure{scriptError("shareService requires a non-empty identifier")};
        }
        return result::ShareService{*o.identifier, o.value ? *o.value : o.input.value_or("")};
    }
    if (type == "sequence") {
        if (!o.actions || o.actions->empty()) return result::Success{};
        result::Sequence sequence;
        sequence.results.reserve(o.actions->size());
        // Elements are mapped in order, and one that fails to map becomes a toast or failure at
        // its place in the sequence while the rest are still mapped. Files embedded in later
        // elements are thus written before the first result is carried out.
        for (const auto& element : *o.actions) sequence.results.push_back(map(element, actionID, outputs));
        return sequence;
    }
    if (type == "fail" || type == "failure" || type == "error") {
        // The first member present supplies the text, in the order message, reason, value.
        return result::Failure{scriptError(o.message  ? *o.message
                                           : o.reason ? *o.reason
                                           : o.value  ? *o.value
                                                      : "Script reported failure")};
    }
    if (type == "toast") {
        const std::string style = o.style ? text::lowercasedRoot(*o.style) : "";
        // Any other style, or none, is shown as info.
        const auto toastStyle = style == "success" ? StatusFeedback::Style::success
                                : style == "error" ? StatusFeedback::Style::error
                                                   : StatusFeedback::Style::info;
        return result::Toast{StatusFeedback{o.message.value_or(""), toastStyle, std::nullopt, false,
                                            o.keepVisible.value_or(false)}};
    }
    if (type == "configure") {
        // The request carries the id of the action that ran, which is why map passes actionID down
        // through sequences.
        return result::OpenConfiguration{ConfigurationRequest{
            std::string(actionID), o.reason, o.missing.value_or(std::vector<std::string>{})}};
    }
    return result::Success{};
}

// The MIME types whose extension is fixed here; others go to the system's MIME table.
struct MimeExtension {
    std::string_view mimeType;
    std::string_view extension;
};
// Types must be written in lower case here: the lookup folds the letter case of its input only,
// then compares exactly. Several types may share an extension.
constexpr MimeExtension kOutputExtensions[] = {
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/jpg", "jpg"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/svg+xml", "svg"},
    {"application/pdf", "pdf"},
    {"application/json", "json"},
    {"text/plain", "txt"},
    {"audio/mpeg", "mp3"},
    {"audio/mp3", "mp3"},
    {"video/mp4", "mp4"},
    {"application/zip", "zip"},
    {"text/markdown", "md"},
    {"text/x-markdown", "md"},
    {"text/csv", "csv"},
    {"text/html", "html"},
    {"text/xml", "xml"},
    {"application/xml", "xml"},
    {"text/yaml", "yaml"},
    {"application/yaml", "yaml"},
    {"application/x-yaml", "yaml"},
    {"application/rtf", "rtf"},
    {"text/rtf", "rtf"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"audio/wav", "wav"},
    {"audio/x-wav", "wav"},
    {"audio/wave", "wav"},
    {"audio/mp4", "m4a"},
    {"audio/x-m4a", "m4a"},
    {"audio/m4a", "m4a"},
    {"video/quicktime", "mov"},
    {"video/webm", "webm"},
};

}  // namespace

// Gives nothing for text that is not JSON and for JSON of another shape, such as a bare 42 or an
// object without "type", so a script may print JSON of its own as ordinary text.
std::optional<ActionResult> ShellResultMapper::actionResult(std::string_view text, std::string_view actionID,
                                                            const fs::path& outputsDirectory) {
    const auto parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    try {
        return map(decode(*parsed, 0), actionID, outputsDirectory);
    } catch (const Error&) {
        // Only decoding trouble is meant to end here; a failure the script reports itself is a
        // normal result of map.
        return std::nullopt;
    }
}

// Recognizes output that is nothing but the location of an existing file. Surrounding white space
// is trimmed first, so the newline that echo adds does no harm.
std::optional<ActionResult> ShellResultMapper::detectFileResult(std::string_view text) {
    const std::string trimmed = text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    // Only a single line can name a file.
    if (trimmed.find_first_of("\n\r") != std::string::npos) return std::nullopt;
    // A relative name such as "report.pdf" stays text even if such a file exists, since a script
    // may well print a word that happens to match one. The JSON members have no such restriction.
    if (!(trimmed.starts_with("/") || trimmed.starts_with("~") || trimmed.starts_with("file://"))) {
        return std::nullopt;
    }
    const auto url = parseExistingFileURL(trimmed);
    if (!url) return std::nullopt;
    return result::File{FileOutputPayload(*url, url->filename().string(), std::nullopt, false)};
}

// Makes an absolute path from a path, a "~" form or a file URL, without looking at whether
// anything is there; parseExistingFileURL adds that check.
std::optional<fs::path> ShellResultMapper::parseFileURL(std::string_view text) {
    std::string trimmed = text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    fs::path path;
    if (trimmed.starts_with("file://")) {
        if (const auto url = URL::parse(trimmed); url && url->isFileURL()) {
            path = url->filePath();
        } else {
            trimmed.erase(0, 7);
            path = expandTilde(trimmed);
        }
    } else {
        path = expandTilde(trimmed);
    }
    // An escaped NUL would make the name checked here differ from the one the system opens.
    if (path.empty() || path.native().find('\0') != std::string::npos) return std::nullopt;
    std::error_code error;
    // A relative path is resolved against the application's current directory, not the script's
    // folder. The overload with an error code reports failure without throwing.
    auto absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    return absolute;
}

std::optional<fs::path> ShellResultMapper::parseExistingFileURL(std::string_view text) {
    const auto url = parseFileURL(text);
    if (!url) return std::nullopt;
    // Folders and other kinds of items are refused as well as missing ones, so callers treat them
    // all as "File not found" or as plain text.
    if (files::itemKind(*url) != files::ItemKind::regularFile) return std::nullopt;
    return url;
}

// Stores embedded data under the script's file name, or a generated one, and returns the path.
// Every failure gives an empty optional instead of an exception, which resolveFileURL passes on as
// "no file".
std::optional<fs::path> ShellResultMapper::writeTemporaryOutput(std::string_view data,
                                                                const std::optional<std::string>& filename,
                                                                const std::optional<std::string>& mimeType,
                                                                const fs::path& folder) {
    try {
        // Mode 0700 keeps the folder to the user, as 0600 does for the file below: the output may
        // contain private text.
        files::createDirectories(folder, 0700);
    } catch (const std::exception&) {
        return std::nullopt;
    }

    std::string name;
    if (filename) {
        const std::string trimmed = text::trim(*filename);
        if (!trimmed.empty()) {
            // Only the last component counts, so "a/b/report.pdf" is stored as "report.pdf"
            // directly in the folder. "." and ".." name folders, and with control characters they
            // lead to the generated name.
            std::string component = files::lastPathComponent(trimmed);
            if (component != "." && component != ".." && !hasControlCharacter(component))
                name = std::move(component);
        }
    }
    // With the type "image/png" this gives "output-", a fresh UUID and ".png"; without a type, or
    // with one that has no known extension, it ends in ".bin".
    if (name.empty()) name = "output-" + makeUUID() + "." + extensionForMimeType(mimeType).value_or("bin");

    const fs::path destination = folder / name;
    // Checks the joined path itself, so the rule that nothing is written outside the folder does
    // not rest on the name handling alone.
    if (!files::isWithin(destination, folder)) return std::nullopt;
    try {
        files::atomicWrite(destination, data, 0600);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return destination;
}

// The fixed table is asked before the system's, so the types listed there get the same extension
// on every machine.
std::optional<std::string> ShellResultMapper::extensionForMimeType(
    const std::optional<std::string>& mimeType) {
    if (!mimeType) return std::nullopt;
    // Only the letter case is folded: white space or parameters prevent a match.
    const std::string lower = text::lowercasedRoot(*mimeType);
    for (const auto& row : kOutputExtensions) {
        if (row.mimeType == lower) return std::string(row.extension);
    }
    return MimeTypes::preferredExtension(lower);
}

}  // namespace core
