/*
 * Turns selected text into an arithmetic result in three steps: sanitize() reduces it to digits
 * and operators, MathEvaluator computes a double, and format() prints it. The enablement test and
 * the inline result go through evaluateChecked(), which also applies the length limit and asks for
 * an operator or parenthesis; perform() runs the three steps without those two conditions. An
 * empty optional, or an empty string from format(), stands for failure and ends the chain. No
 * state is kept between calls except one compiled pattern.
 */
#include "Core/Actions/Builtin/CalculateAction.hpp"

#include <algorithm>
#include <charconv>
#include <vector>
#include <cmath>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include "Core/Actions/MathEvaluator.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Regex.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace {

// Counted in grapheme clusters on the trimmed text, before sanitize() removes or replaces
// anything.
constexpr std::size_t kMaxExpressionCharacters = 200;

// `from` must not be empty: an empty string is found at every position, so the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Continuing after the inserted text keeps a replacement that itself contains `from` from
        // being replaced again.
        at += to.size();
    }
}

void removeAll(std::string& text, char c) { std::erase(text, c); }

// Expects one run of digits with inner separators, as normalizeSeparators() matches it. When both
// separators occur, the last one is the decimal separator and the other is grouping; with commas
// alone, the number of pieces and then the locale decide.
std::string rewriteNumber(std::string number, bool decimalComma) {
    const bool hasComma = number.find(',') != std::string::npos;
    const bool hasPoint = number.find('.') != std::string::npos;
    if (!hasComma) return number;
    if (hasPoint) {
        if (number.rfind('.') > number.rfind(',')) {
            removeAll(number, ',');  // 1,234.56
        } else {
            removeAll(number, '.');  // 1.234,56
            std::replace(number.begin(), number.end(), ',', '.');
        }
        return number;
    }
    std::vector<std::string> pieces;
    for (auto& piece : text::split(number, ',')) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.size() >= 3) {
        removeAll(number, ',');  // 1,234,567
        return number;
    }
    if (pieces.size() == 2) {
        // A single comma is grouping only before exactly three digits, after something other than
        // "0", and in a locale without decimal commas: 1,234 becomes 1234, but 0,234 becomes 0.234
        // and 1,5 becomes 1.5. With decimal commas 1,234 becomes 1.234.
        if (pieces[1].size() == 3 && pieces[0] != "0" && !decimalComma) return pieces[0] + pieces[1];
        return pieces[0] + "." + pieces[1];
    }
    return number;
}

std::string fixed(double value, int precision) {
    // The largest double has 309 digits before the point, so 400 bytes also hold a sign and six
    // decimals. std::to_chars ignores the C locale and writes a point.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}

}  // namespace

std::string CalculateAction::title() const { return L("Calculate"); }

ActionChrome CalculateAction::chrome() const {
    ActionChrome::Fields fields;
    fields.isInlineResult = true;
    fields.outputKind = ExtensionOutputKind::text;
    fields.recommendedResult = ExtensionResultDelivery::pasteOrCopy;
    return ActionChrome(std::move(fields));
}

bool CalculateAction::localeUsesDecimalComma() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) return false;
    return symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol) == icu::UnicodeString(u",");
}

std::string CalculateAction::normalizeSeparators(std::string text, bool decimalComma) {
    if (text.find(',') == std::string::npos) return text;
    // Compiled once, at the first text with a comma. Initialization of a local static is
    // thread-safe, which the inline evaluation needs because it may run on any thread.
    static const auto pattern = Regex::make("[0-9]+(?:[.,][0-9]+)+");
    if (!pattern) return text;
    const auto matches = pattern->allMatches(text);
    // Goes from the last match to the first because a rewrite can shorten the text: 1,234 loses a
    // byte, which would shift the offsets of the matches after it.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        text.replace(match->begin, match->end - match->begin, rewriteNumber(match->matched, decimalComma));
    }
    return text;
}

std::optional<std::string> CalculateAction::sanitize(std::string_view input) {
    auto text = text::trim(input);
    for (const char* sign : {"$", "€", "£", "¥", "₹", "₩", "₽", "฿", "¢"}) replaceAll(text, sign, "");
    // A space, not nothing, so that digits on both sides stay apart: "1=2" becomes "1 2" and not
    // 12. At the end of "2+2=" the space goes with the second trim.
    replaceAll(text, "=", " ");
    replaceAll(text, "?", " ");
    replaceAll(text, "×", "*");
    replaceAll(text, "÷", "/");
    replaceAll(text, "·", "*");
    for (const char* dash : {"–", "—", "−"}) replaceAll(text, dash, "-");
    // The letter means multiplication only between spaces; "2x3" keeps its x and is refused by the
    // character check below.
    replaceAll(text, " x ", " * ");
    replaceAll(text, " X ", " * ");
    // The locale's number symbols are read only for a text they can change: reading them loads
    // its currency data too.
    const bool decimalComma = text.find(',') != std::string::npos && localeUsesDecimalComma();
    text = text::trim(normalizeSeparators(std::move(text), decimalComma));
    if (text.empty()) return std::nullopt;
    constexpr std::string_view allowed = "0123456789.+-*/%^() ";
    // A comma that normalizeSeparators() left in place refuses the whole text. Checking bytes is
    // enough for other scripts too, since UTF-8 encodes non-ASCII characters only with bytes above
    // 0x7F.
    for (const char c : text) {
        if (allowed.find(c) == std::string_view::npos) return std::nullopt;
    }
    return text;
}

std::string CalculateAction::format(double value) {
    if (!std::isfinite(value)) return {};
    if (value == 0) value = 0;  // no "-0"
    // Larger whole values take the path below and look the same after trimming: 1e15 prints as
    // 1000000000000000.
    if (std::trunc(value) == value && std::fabs(value) < 1e15) return fixed(value, 0);
    // Zeros are trimmed only while the point is there, which protects those of the whole part: 2.5
    // goes from 2.500000 to 2.5, and 9.9999999 rounds to 10.000000 and ends as 10.
    auto text = fixed(value, 6);
    while (text.find('.') != std::string::npos && text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
    return text;
}

namespace {

/// Steps shared by the enablement test and the inline evaluation.
std::optional<double> evaluateChecked(std::string_view input) {
    const auto trimmed = text::trim(input);
    if (trimmed.empty() || text::graphemeCount(trimmed) > kMaxExpressionCharacters) return std::nullopt;
    const auto sanitized = CalculateAction::sanitize(trimmed);
    // A plain number such as 42 leaves nothing to calculate. A leading minus counts as an
    // operator, so -5 passes this test.
    if (!sanitized || sanitized->find_first_of("+-*/%^()") == std::string::npos) return std::nullopt;
    return MathEvaluator::evaluate(*sanitized);
}

}  // namespace

std::optional<std::string> CalculateAction::evaluateSynchronously(std::string_view text) {
    const auto value = evaluateChecked(text);
    if (!value) return std::nullopt;
    auto formatted = format(*value);
    if (formatted.empty()) return std::nullopt;
    return formatted;
}

bool CalculateAction::isEnabled(const ActionContext& context) const {
    // Asks only for a value, not for a printable one; perform() returns `None` if the value is not
    // finite.
    return evaluateChecked(context.selection.text).has_value();
}

ActionResult CalculateAction::perform(const ActionContext& context) const {
    const auto sanitized = sanitize(text::trim(context.selection.text));
    if (!sanitized) return result::None{};
    const auto value = MathEvaluator::evaluate(*sanitized);
    if (!value) return result::None{};
    auto formatted = format(*value);
    if (formatted.empty()) return result::None{};
    return result::Text{std::move(formatted)};
}

}  // namespace core
