/*
 * Fills a template in two stages: the values are collected into one struct and turned into a table
 * keyed by placeholder name, then the template is copied once with known names swapped for table
 * entries. The two public overloads differ only in where the values come from.
 */
#include "Core/Utils/TextPlaceholderEngine.hpp"

#include <map>
#include <vector>

#include "Core/System/URL.hpp"

namespace core::TextPlaceholderEngine {

namespace {

struct Values {
    std::string text;
    std::string html;
    std::string rtf;
    std::string matched;
    std::string bundleID;
    std::vector<std::string> captures;
};

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::map<std::string, std::string, std::less<>> table(const Values& values, bool urlEncode) {
    // Encoding is applied to each value here, not to the finished output, so it cannot touch the
    // template's own text.
    const auto prepare = [urlEncode](const std::string& value) {
        return urlEncode ? url::percentEncode(value, url::isQueryValueAllowed) : value;
    };
    std::map<std::string, std::string, std::less<>> entries{
        {"text", prepare(values.text)},       {"query", prepare(values.text)},
        {"html", prepare(values.html)},       {"rtf", prepare(values.rtf)},
        {"matched", prepare(values.matched)}, {"bundleID", prepare(values.bundleID)},
    };
    // Numbering starts at 1: captures[0] is reached as both {capture1} and {1}.
    for (std::size_t i = 0; i < values.captures.size(); ++i) {
        const auto number = std::to_string(i + 1);
        auto value = prepare(values.captures[i]);
        entries["capture" + number] = value;
        entries[number] = std::move(value);
    }
    return entries;
}

// One left-to-right pass over the template; the output is never scanned again.
std::string fill(std::string_view templateText, const Values& values, bool urlEncode) {
    if (templateText.find('{') == std::string_view::npos) return std::string(templateText);
    const auto entries = table(values, urlEncode);
    std::string out;
    out.reserve(templateText.size());
    std::size_t cursor = 0;
    while (cursor < templateText.size()) {
        const auto open = templateText.find('{', cursor);
        if (open == std::string_view::npos) break;
        auto end = open + 1;
        while (end < templateText.size() && isNameCharacter(templateText[end])) ++end;
        // Fails on an empty name, a foreign character or a missing closing brace. In "{{text}}"
        // the first brace is copied as it is and the second starts the placeholder, so the text x
        // gives "{x}".
        if (end == open + 1 || end >= templateText.size() || templateText[end] != '}') {
            // Not a placeholder here; a later "{" may still start one.
            out.append(templateText, cursor, open + 1 - cursor);
            cursor = open + 1;
            continue;
        }
        out.append(templateText, cursor, open - cursor);
        const auto name = templateText.substr(open + 1, end - open - 1);
        // A known name with an empty value is replaced by nothing; only unknown names keep their
        // braces.
        if (const auto it = entries.find(name); it != entries.end()) {
            out += it->second;
        } else {
            out.append(templateText, open, end + 1 - open);
        }
        cursor = end + 1;
    }
    // Copies what follows the last brace handled, which is nothing when the template ended there.
    out.append(templateText, cursor);
    return out;
}

}  // namespace

std::string replacePlaceholders(std::string_view templateText, const ActionContext& context, bool urlEncode) {
    const auto& selection = context.selection;
    Values values;
    values.text = context.match ? context.match->text : selection.text;
    values.matched = context.match ? context.match->matchedText : selection.text;
    values.html = selection.html.value_or("");
    values.rtf = selection.rtf.value_or("");
    if (context.match && context.match->sourceBundleID) {
        values.bundleID = *context.match->sourceBundleID;
    } else {
        values.bundleID = selection.sourceApp.bundleIdentifier.value_or("");
    }
    // Without a match the table has no capture entries, so {1} stays in the output as written.
    if (context.match) values.captures = context.match->captures;
    return fill(templateText, values, urlEncode);
}

std::string replacePlaceholders(std::string_view templateText, std::string_view text, bool urlEncode) {
    Values values;
    values.text = std::string(text);
    values.matched = values.text;
    return fill(templateText, values, urlEncode);
}

}  // namespace core::TextPlaceholderEngine
