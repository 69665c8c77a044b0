#pragma once

#include <string>
#include <string_view>

#include "Core/Actions/ActionContext.hpp"

namespace core {

/// Fills {name} placeholders (ASCII letters, digits and "_" between braces, case-sensitive):
/// text, query, html, rtf, matched, bundleID, capture1... and 1... for the match's captures.
/// Unknown names stay as written; inserted values are never scanned again. With `urlEncode`
/// each value is percent-encoded as a query value while the template's own text stays as it is.
/// Pure; callable on any thread.
namespace TextPlaceholderEngine {

/// Values from the context: text and matched from its match when there is one, else the
/// selection's text; html and rtf always from the selection; bundleID from the match, else
/// the selection's application.
std::string replacePlaceholders(std::string_view templateText, const ActionContext& context, bool urlEncode);

/// Values from a plain text: text and matched are the text; html, rtf and bundleID are empty.
std::string replacePlaceholders(std::string_view templateText, std::string_view text, bool urlEncode);

}  // namespace TextPlaceholderEngine
}  // namespace core
