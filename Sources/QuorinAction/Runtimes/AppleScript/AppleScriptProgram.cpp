/*
 * Turns a selection and an AppleScript source into one program text. `build` first takes an
 * escaped copy of the context, then uses that same copy for the property lines and for the
 * placeholders in the source, so neither is fed raw selection text. The functions share no state
 * and leave the caller's context unchanged.
 */
#include "QuorinAction/Runtimes/AppleScript/AppleScriptProgram.hpp"

#include "Core/Utils/TextPlaceholderEngine.hpp"

namespace app {

// The five characters `a"b\c` come out as the seven `a\"b\\c`. UTF-8 multi-byte sequences hold
// none of the four escaped bytes, so they stay whole.
std::string AppleScriptProgram::escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    // One pass gives the same text as the four replacements in order: the backslashes added
    // for quotes and line ends are never doubled.
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\r': escaped += "\\r"; break;
        case '\n': escaped += "\\n"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

core::ActionContext AppleScriptProgram::escapedContext(const core::ActionContext& context) {
    auto selection = context.selection;
    selection.text = escape(context.selection.text);
    // A missing HTML or RTF becomes an empty string here, which is what lets `build` dereference
    // both without a check.
    selection.html = escape(context.selection.html.value_or(""));
    selection.rtf = escape(context.selection.rtf.value_or(""));
    selection.flavors.clear();
    std::optional<core::ActionMatchInfo> match;
    if (context.match) {
        match = core::ActionMatchInfo{
            .text = escape(context.match->text),
            .matchedText = escape(context.match->matchedText),
            .sourceBundleID = context.match->sourceBundleID,
        };
        // Captures keep their order and count, empty ones included, so an index into them means
        // the same as before.
        for (const auto& capture : context.match->captures) match->captures.push_back(escape(capture));
    }
    // A fresh context: the prepared text belongs to the unescaped selection.
    return core::ActionContext{
        .selection = std::move(selection),
        .modifiers = context.modifiers,
        .isSecondaryClick = false,
        .match = std::move(match),
    };
}

std::string AppleScriptProgram::build(std::string_view source, const core::ActionContext& context) {
    const auto escaped = escapedContext(context);
    const auto filled = core::TextPlaceholderEngine::replacePlaceholders(source, escaped, false);
    std::string program = "property VELLOQ_TEXT : \"";
    program += escaped.selection.text;
    program += "\"\nproperty VELLOQ_HTML : \"";
    program += *escaped.selection.html;
    program += "\"\nproperty VELLOQ_RTF : \"";
    program += *escaped.selection.rtf;
    program += "\"\n";
    program += filled;
    return program;
}

}  // namespace app
