#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuorinAction/AI/AIProvider.hpp"

namespace app {

/// The text handling every backend and caller shares: what is sent to a model and how its
/// answer is cleaned. Pure functions, callable from any thread.
///
/// Answers use a small tag convention: an optional "<title>...</title>" block, then the
/// "<result>...</result>" block; reasoning between "<think>" and "</think>" is dropped. Tags
/// are matched in any letter case on the raw bytes; malformed or unbalanced tags never fail.
namespace AIRequestSupport {

/// Appended by callers that send a prompt without selected text; lets such a prompt through
/// `validateInput`.
inline constexpr std::string_view standalonePromptMarker =
    "Output your answer or response inside <result>...</result> tags.";

std::string systemPrompt(std::string_view instruction, bool hasInputText, bool structuredResult);
/// The selected text, trimmed, inside a "<text>" block; the trimmed instruction when there is
/// no text.
std::string userContent(std::string_view text, std::string_view fallbackPrompt);
/// The trimmed prompt and text; throws `AIError::emptyInput` when there is no text and the
/// prompt is not a standalone one.
std::pair<std::string, std::string> validateInput(std::string_view prompt, std::string_view text);
bool isStandalonePrompt(std::string_view prompt);
/// The trimmed URL, or the fallback when it is blank, less one trailing "/".
std::string normalizedBaseURL(std::string_view url, std::string_view fallback);
/// `AIError::httpStatus` with the trimmed body (its first 200 characters) as the message, or
/// no message when the body is empty or not UTF-8.
AIError httpErrorMessage(int status, std::string_view body);

/// The text to show or paste from a raw (possibly half-received) answer; may be empty.
std::string extractResultText(std::string_view answer);
/// Removes the result, output and title tags (not their content), then trims.
std::string stripTagMarkup(std::string_view text);
/// The title without tags and one pair of surrounding quote marks; nothing when empty.
std::optional<std::string> sanitizeTitle(std::string_view title);
/// The sanitised content of the first closed title block.
std::optional<std::string> extractTitleText(std::string_view answer);
/// The tagged form of a structured answer: an optional title line, then the result line.
std::string taggedResponse(std::string_view result, const std::optional<std::string>& title);

}  // namespace AIRequestSupport
}  // namespace app
