/*
 * Builds the set of environment variables handed to a script, as a plain map that the steps pass
 * along. The application's own variables are read first, ours are stripped from them, and the
 * selection's are then set on top. Stripping has to come before setting, or it would remove the
 * fresh values too. Dropping oversized entries belongs at the end, because it measures the values
 * as they stand at that moment.
 */
#include "Core/Extensions/ScriptEnvironment.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <iterator>

#include "Core/Extensions/ChildProcess.hpp"
#include "Core/Log.hpp"
#include "Core/System/Text.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace core {

ScriptEnvironment::Variables ScriptEnvironment::inherited() {
    Variables variables;
    // The list ends with a null pointer, and environ itself can be null once the environment was
    // cleared.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        // Split at the first '=' only, so "A=b=c" gives the name "A" and the value "b=c". When a
        // name occurs twice, emplace keeps the first.
        variables.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    return variables;
}

void ScriptEnvironment::set(Variables& variables, std::string_view name, std::string_view value) {
    std::string kept;
    kept.reserve(value.size());
    std::copy_if(value.begin(), value.end(), std::back_inserter(kept), [](char c) { return c != '\0'; });
    variables.insert_or_assign(std::string(name), std::move(kept));
}

ScriptEnvironment::Variables ScriptEnvironment::withoutOwn(Variables variables) {
    std::erase_if(variables, [](const auto& entry) {
        return text::startsWith(entry.first, ownPrefix) || entry.first == extensionDataDirectory;
    });
    return variables;
}

ScriptEnvironment::Variables ScriptEnvironment::forSelection(const ActionContext& context, Variables variables) {
    variables.erase(std::string(html));
    variables.erase(std::string(rtf));
    const auto& selection = context.selection;
    const auto& match = context.match;
    set(variables, text, selection.text);
    if (selection.html) set(variables, html, *selection.html);
    if (selection.rtf) set(variables, rtf, *selection.rtf);
    set(variables, matched, match ? match->matchedText : selection.text);
    // The match's application wins over the selection's; with neither, the variable is not
    // touched.
    if (match && match->sourceBundleID) {
        set(variables, bundleID, *match->sourceBundleID);
    } else if (selection.sourceApp.bundleIdentifier) {
        set(variables, bundleID, *selection.sourceApp.bundleIdentifier);
    }
    if (match) {
        for (std::size_t i = 0; i < match->captures.size(); ++i) {
            set(variables, std::string(capturePrefix) + std::to_string(i + 1), match->captures[i]);
        }
    }
    const icu::Locale& current = icu::Locale::getDefault();
    set(variables, locale, current.getName());
    const std::string_view code = current.getLanguage();
    set(variables, language, code.empty() ? "en" : code);
    return variables;
}

void ScriptEnvironment::leaveOutOversized(Variables& variables) {
    const auto limit = ChildProcess::maxStringLength();
    std::erase_if(variables, [limit](const auto& entry) {
        // Counts the '=' and the closing NUL, as the runner's own check does: VELLOQ_TEXT with 100
        // bytes is 11 + 1 + 100 + 1 = 113.
        const std::size_t length = entry.first.size() + 1 + entry.second.size() + 1;
        if (length <= limit) return false;
        Log::extensions().notice("{} left out of the script's environment: {} bytes, at most {}",
                                 pub(entry.first), pub(length), pub(limit));
        return true;
    });
}

}  // namespace core
