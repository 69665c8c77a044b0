#pragma once

#include <string>
#include <string_view>

#include "Core/Actions/ActionContext.hpp"

namespace app {

/// The program text an AppleScript action hands to its runner: the selection as three string
/// properties in front of the source, and the source's placeholders filled with values already
/// escaped for a string literal. Pure functions.
class AppleScriptProgram final {
public:
    AppleScriptProgram() = delete;

    /// Backslash, double quote, CR and LF escaped for a string literal, in that order; nothing
    /// else changes (tabs and non-ASCII pass).
    static std::string escape(std::string_view text);

    /// The context with its text, HTML and RTF escaped (HTML and RTF then always present), no
    /// flavours, not a secondary click, and its match's text, matched text and captures escaped.
    static core::ActionContext escapedContext(const core::ActionContext& context);

    /// The three properties, each on its own line, then `source` with its placeholders filled
    /// from the escaped context.
    static std::string build(std::string_view source, const core::ActionContext& context);
};

}  // namespace app
