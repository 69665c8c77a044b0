/*
 * Converts the selection's letter case through ICU and counts its words and characters. The group
 * action changes no text: it is enabled as soon as one style is, and picks its members out of a
 * given list by id prefix. A case style converts the text to learn whether anything changes, keeps
 * nothing, and converts again when performed. Title casing and word counting may need ICU's word
 * breaking, so their enabling tests first run an ASCII scan whose yes is final and whose no only
 * hands the question to the full computation.
 */
#include "Core/Actions/Builtin/TextTransformActions.hpp"

#include <memory>
#include <string_view>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Core/Actions/Builtin/BuiltinText.hpp"
#include "Core/System/IcuString.hpp"
#include "Core/System/Localization.hpp"

namespace core {

// The views point at string literals and stay valid for the whole run. The same text ends the
// action's id: upper gives "builtin.transform.upper", so changing a string here changes an id.
std::string_view toRaw(CaseTransformAction::Style style) {
    switch (style) {
        case CaseTransformAction::Style::upper:
            return "upper";
        case CaseTransformAction::Style::lower:
            return "lower";
        case CaseTransformAction::Style::title:
            return "title";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "upper";
}

// The candidates come from allStyles, the array that also drives the group's enabled test, so a
// new style must be added there to be found.
template <>
std::optional<CaseTransformAction::Style> fromRaw<CaseTransformAction::Style>(std::string_view raw) {
    return findRaw(CaseTransformAction::allStyles, raw);
}

namespace {

/// A sure sign, read off ASCII, that title casing changes the text: a small letter at its start
/// or after a space or line break (a word starts there), or a capital after a letter (inside a
/// word, so lowered). Without one the word breaks decide, and finding them loads the break
/// iterator's rules and dictionaries: most selections show the sign.
bool titleCasingSurelyChanges(std::string_view text) {
    // Bytes of a multi-byte UTF-8 character fall in neither range and so give no sign: "éA"
    // returns false and is left to the full conversion.
    const auto small = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (text.empty()) return false;
    if (small(text[0])) return true;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char before = text[i - 1];
        // "Hello world" returns true here at the "w"; "McDonald" returns true on the next line at
        // the "D", since title casing gives "Mcdonald". "Hello World" passes both tests to the
        // end.
        if (small(text[i]) && (before == ' ' || before == '\t' || before == '\n' || before == '\r')) return true;
        if (capital(text[i]) && (small(before) || capital(before))) return true;
    }
    return false;
}

/// A sure sign, read off ASCII, of two words at least: letters or digits, white space, letters or
/// digits (white space always parts words). Without one the word breaks decide, and finding them
/// loads the break iterator's rules.
bool surelyTwoWords(std::string_view text) {
    const auto alphanumeric = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // A gap is entered only straight from a word, and more white space keeps it. "a  b" goes word,
    // gap, gap and returns true at "b"; in "a, b" the comma resets the state, the space leaves it
    // at other, and no sign is found.
    enum class After { other, word, gap } after = After::other;  // a letter or digit; then white space
    for (const char c : text) {
        if (alphanumeric(c)) {
            if (after == After::gap) return true;
            after = After::word;
        } else if (space(c)) {
            if (after == After::word) after = After::gap;
        } else {
            after = After::other;
        }
    }
    return false;
}

}  // namespace

// MARK: TransformAction

std::string TransformAction::title() const { return L("Transform Case"); }

ActionChrome TransformAction::chrome() const {
    return ActionChrome({.popupBehavior = ActionChrome::PopupBehavior::showSubActions});
}

std::vector<std::string> TransformAction::keywords() const {
    return {"case", "uppercase", "lowercase", "title", "caixa", "maiúsculas", "minúsculas"};
}

// Stops at the first enabled style. For "HELLO" upper changes nothing and says no, then lower says
// yes and title is not asked.
bool TransformAction::isEnabled(const ActionContext& context) const {
    for (const auto style : CaseTransformAction::allStyles) {
        if (CaseTransformAction(style).isEnabled(context)) return true;
    }
    return false;
}

ActionResult TransformAction::perform(const ActionContext&) const { return result::None{}; }

ActionList TransformAction::subActions(const ActionList& actions) const {
    // The dot is part of the prefix so that an id such as "builtin.transformer" is not taken for a
    // member.
    const std::string prefix = std::string(actionID) + ".";
    ActionList members;
    for (const auto& action : actions) {
        // Empty pointers are passed over, since the next step calls a method on the action.
        if (!action) continue;
        const auto memberID = action->id();
        if (memberID != actionID && memberID.starts_with(prefix)) members.push_back(action);
    }
    return members;
}

// MARK: CaseTransformAction

std::string CaseTransformAction::id() const { return std::string(TransformAction::actionID) + "." + std::string(toRaw(style_)); }

std::string CaseTransformAction::title() const {
    switch (style_) {
        case Style::upper:
            return L("UPPERCASE");
        case Style::lower:
            return L("lowercase");
        case Style::title:
            return L("Title Case");
    }
    return {};
}

ActionIcon CaseTransformAction::icon() const {
    switch (style_) {
        case Style::upper:
            return ActionIcon::text("AB");
        case Style::lower:
            return ActionIcon::text("ab");
        case Style::title:
            return ActionIcon::text("Ab");
    }
    return ActionIcon::text("Ab");
}

ActionChrome CaseTransformAction::chrome() const {
    return ActionChrome({.requiresLiveSelection = true, .outputKind = ExtensionOutputKind::text});
}

std::vector<std::string> CaseTransformAction::keywords() const {
    switch (style_) {
        case Style::upper:
            return {"uppercase", "caps", "maiúsculas"};
        case Style::lower:
            return {"lowercase", "minúsculas"};
        case Style::title:
            return {"title case", "capitalize", "título"};
    }
    return {};
}

// Case mapping can change the length and depends on the locale, so the whole string is converted
// to an ICU string and back: "straße" in upper case is "STRASSE", and "i" under "tr_TR" becomes
// "İ".
std::string CaseTransformAction::transformed(std::string_view text, const std::string& localeID) const {
    const icu::Locale locale(localeID.c_str());
    auto value = icustring::fromUTF8(text);
    switch (style_) {
        case Style::upper:
            value.toUpper(locale);
            break;
        case Style::lower:
            value.toLower(locale);
            break;
        case Style::title: {
            UErrorCode status = U_ZERO_ERROR;
            // The factory hands over ownership, and the iterator has to live until toTitle
            // returns.
            std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(locale, status));
            // A null iterator makes ICU open one of its own, so a failed creation still yields
            // title case. The option title-cases exactly the character at each break instead of
            // moving on to a later one.
            value.toTitle(U_SUCCESS(status) ? words.get() : nullptr, locale, U_TITLECASE_NO_BREAK_ADJUSTMENT);
            break;
        }
    }
    return icustring::toUTF8(value);
}

std::string CaseTransformAction::transformed(std::string_view text) const {
    return transformed(text, icu::Locale::getDefault().getName());
}

bool CaseTransformAction::isEnabled(const ActionContext& context) const {
    const auto& text = context.selection.text;
    // The size is in bytes, not characters, and a text of exactly the maximum still passes. These
    // cheap tests stand before the conversion, which copies the whole text.
    if (text.empty() || static_cast<std::int64_t>(text.size()) > CaseTransformAction::maxTextLength) return false;
    if (!builtintext::containsLetter(text)) return false;
    // Only a yes is used: "Hello World" shows no sign, goes on to the conversion, comes back the
    // same and is disabled.
    if (style_ == Style::title && titleCasingSurelyChanges(text)) return true;
    return transformed(text) != text;
}

ActionResult CaseTransformAction::perform(const ActionContext& context) const {
    return result::Paste{transformed(context.selection.text)};
}

// MARK: WordCountAction

std::string WordCountAction::title() const { return L("Count"); }

std::vector<std::string> WordCountAction::keywords() const {
    return {"count", "words", "characters", "contar", "palavras", "caracteres"};
}

// The values fill the struct by position, so their order must follow its fields: words, then
// characters.
WordCountAction::Counts WordCountAction::counts(std::string_view text) {
    return {text::words(text).size(), text::graphemeCount(text)};
}

// "one two" is settled by the scan; "one,two" shows no gap and needs the real count.
bool WordCountAction::isEnabled(const ActionContext& context) const {
    return surelyTwoWords(context.selection.text) || counts(context.selection.text).words > 1;
}

ActionResult WordCountAction::perform(const ActionContext& context) const {
    const auto [words, characters] = counts(context.selection.text);
    // The localized format's two "%lld" take the counts in order.
    auto message = L("Words: %lld · Characters: %lld");
    // Each pass fills the first placeholder left, so the list's order decides which number goes
    // where: "hello world" gives "Words: 2 · Characters: 11".
    for (const auto count : {words, characters}) {
        const auto at = message.find("%lld");
        // A translation with fewer placeholders keeps what was filled in so far.
        if (at == std::string::npos) break;
        message.replace(at, 4, std::to_string(count));
    }
    return result::Toast{StatusFeedback{std::move(message), StatusFeedback::Style::info, "number", false, true}};
}

}  // namespace core
