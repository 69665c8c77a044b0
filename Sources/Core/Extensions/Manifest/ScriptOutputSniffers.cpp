/*
 * Judges from script source alone whether running it leaves a text result, using regular
 * expressions and plain substring searches. JavaScript needs positive evidence: an entry function
 * that yields an expression, or a `return` with a value. AppleScript and shell code instead pass
 * through an ordered list of signs of silence, and non-blank code that shows none of them counts
 * as producing text. The order of those tests matters, since the first one that applies decides.
 */
#include "Core/Extensions/Manifest/ScriptOutputSniffers.hpp"

#include <array>

#include "Core/System/Regex.hpp"
#include "Core/System/Text.hpp"

namespace core {
namespace {

// A time-out or a pattern that does not compile gives no match.
std::optional<Regex::Match> firstMatch(std::string_view pattern, std::string_view text) {
    const auto regex = Regex::cached(pattern);
    return regex ? regex->firstMatch(text) : std::nullopt;
}

bool matches(std::string_view pattern, std::string_view text) {
    const auto regex = Regex::cached(pattern);
    return regex && regex->matches(text);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

constexpr std::array<std::string_view, 6> kStdoutProducers = {
    R"(echo\s)", R"(printf\s)", R"(cat\s)", R"(cat$)", R"(\|\s*implode)", R"(type:"copy")",
};

// An `action` or `main` arrow function whose body is an expression.
constexpr std::string_view kExpressionEntry =
    R"((?:(?:var|let|const)\s+)?(?:action|main)\s*=\s*(?:async\s*)?(?:\([^)]*\)|[a-zA-Z0-9_]+)\s*=>\s*([^{\s\n;][^;\n]*))";
// The word boundary keeps a longer name apart from a constant: `=> null` is silent, `=> nullable`
// is not.
constexpr std::string_view kConstantBody = R"(=>\s*(?:undefined|null|true|false)\b)";
// A function named `action` or `main`, or such a name given a function, up to its "{".
constexpr std::string_view kBracedEntry =
    R"((?:(?:async\s+)?function\s+(?:action|main)\s*\([^)]*\)|(?:(?:var|let|const)\s+)?(?:action|main)\s*=\s*(?:async\s*)?(?:function\s*\([^)]*\)|\([^)]*\)\s*=>|[a-zA-Z0-9_]+\s*=>))\s*\{)";
// The final class must match a visible character, so extra spaces before `null` cannot slip past
// the lookahead.
constexpr std::string_view kValueReturn = R"(return\s+(?!(?:true|false|undefined|null)\b)[^;}\s])";
constexpr std::string_view kAppleScriptValueReturn = R"(return\s+(?!\s*["']["']|missing value\b)\S+)";
constexpr std::string_view kSilentShellTools = R"((?:swift\s+|main\.swift|largetype))";

}  // namespace

std::optional<std::string_view> ScriptOutputSniffers::extractBracedBlock(std::string_view text,
                                                                          std::size_t openBrace) {
    if (openBrace >= text.size() || text[openBrace] != '{') return std::nullopt;
    // The loop starts on the opening brace itself, so depth is 1 before a "}" can be met and the
    // unsigned counter cannot wrap.
    std::size_t depth = 0;
    for (std::size_t i = openBrace; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth == 0) {
            return text.substr(openBrace, i - openBrace + 1);
        }
    }
    return text.substr(openBrace);
}

bool ScriptOutputSniffers::hasStdoutProducer(std::string_view text) {
    for (const auto pattern : kStdoutProducers) {
        if (matches(pattern, text)) return true;
    }
    return false;
}

bool ScriptOutputSniffers::jsProducesText(std::string_view code) {
    // An expression body settles the answer without looking at any `return`: `main = () => null`
    // gives false, `main = (x) => x.trim()` gives true.
    if (const auto entry = firstMatch(kExpressionEntry, code)) return !matches(kConstantBody, entry->matched);
    std::string_view scope = code;
    if (const auto entry = firstMatch(kBracedEntry, code)) {
        // The pattern ends with the brace, so the last character of the match is the "{" that
        // opens the body. Without an entry function the whole code is searched.
        if (const auto block = extractBracedBlock(code, entry->end - 1)) scope = *block;
    }
    return matches(kValueReturn, scope);
}

bool ScriptOutputSniffers::appleScriptProducesText(std::string_view code) {
    const std::string_view trimmed = text::trimmedView(code);
    if (trimmed.empty()) return false;
    // A returned value outranks the tests below, so a script that presses keys and then returns a
    // variable still counts as text.
    if (matches(kAppleScriptValueReturn, trimmed)) return true;
    if (contains(trimmed, "return ''") || contains(trimmed, "return \"\"") || contains(trimmed, "return missing value"))
        return false;
    if (text::startsWith(trimmed, "say ")) return false;
    if (contains(trimmed, "tell application \"System Events\"") && contains(trimmed, "keystroke")) return false;
    if (contains(trimmed, "do shell script") && contains(trimmed, "main.sh")) return false;
    return true;
}

bool ScriptOutputSniffers::shellProducesText(std::string_view code) {
    const std::string_view trimmed = text::trimmedView(code);
    if (trimmed.empty()) return false;
    const bool producer = hasStdoutProducer(trimmed);
    if (contains(trimmed, "qlmanage") && !producer) return false;
    // The "&" may come from a redirection such as `2>&1` as well as from a background job.
    if ((contains(trimmed, ">/dev/null") || contains(trimmed, "> /dev/null")) && contains(trimmed, "&") && !producer)
        return false;
    if (matches(kSilentShellTools, trimmed) && !producer) return false;
    // No producer check here: in `echo hi | open -f` the echoed text goes into the pipe, so the
    // answer is false.
    if (contains(trimmed, "| open ") || contains(trimmed, "| /usr/bin/open ")) return false;
    if ((contains(trimmed, "open -a ") || contains(trimmed, "open -f ") || contains(trimmed, "open -g ")) && !producer)
        return false;
    if (contains(trimmed, "{\"type\":\"toast\"") || contains(trimmed, "{type:\"toast\"")) {
        return contains(trimmed, "| implode") || contains(trimmed, "type:\"copy\"");
    }
    return true;
}

}  // namespace core
