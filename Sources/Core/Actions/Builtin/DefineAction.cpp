/*
 * Decides whether the selected text is one word worth looking up, then returns its definition or a
 * URL for the dictionary application. isEnabled() runs the text tests first and the lookup last,
 * and omits the lookup while the application option is on. perform() repeats none of the word
 * tests, but reads the option and looks the term up again, so it can still end in `None`.
 */
#include "Core/Actions/Builtin/DefineAction.hpp"

#include "Core/Actions/Builtin/BuiltinText.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"

namespace core {

namespace {

constexpr std::size_t kMaxTermCharacters = 40;

// The ranges are the Unicode blocks for unified ideographs, Extension A, Hiragana, Katakana and
// Hangul syllables.
bool isCJKOrHangul(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x309F) ||
           (c >= 0x30A0 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool isSingleWord(const std::string& term) {
    // Terms without spaces in scripts that do not separate words are split by the tokenizer.
    bool needsTokenizer = false;
    for (const char32_t scalar : text::scalars(term)) {
        if (isCJKOrHangul(scalar)) {
            needsTokenizer = true;
            break;
        }
    }
    // Other scripts pass without tokenizing, because isEnabled() has already refused inner spaces
    // through hasOnePiece().
    return !needsTokenizer || text::words(term).size() <= 1;
}

bool hasOnePiece(const std::string& term) {
    std::size_t pieces = 0;
    bool inPiece = false;
    for (const char32_t scalar : text::scalars(term)) {
        const bool space = text::isWhitespace(scalar);
        // Counts the starts of runs without whitespace: "ice cream" has two and blank text none,
        // so both are refused.
        if (!space && !inPiece) ++pieces;
        inPiece = !space;
    }
    return pieces == 1;
}

}  // namespace

std::string DefineAction::title() const { return L("Define"); }

ActionChrome DefineAction::chrome() const {
    return ActionChrome({.outputKind = ExtensionOutputKind::text, .recommendedResult = ExtensionResultDelivery::preview});
}

std::vector<ExtensionOption> DefineAction::actionOptions() const {
    return {ExtensionOption{"openInDictionaryApp", L("Open in Dictionary app"), ExtensionOptionType::boolean, "false"}};
}

bool DefineAction::opensInDictionaryApp() const {
    return text::equalsIgnoringCase(settingsStore_->get(SettingKeys::actionOption(id(), "openInDictionaryApp", "")),
                                    "true");
}

std::optional<std::string> DefineAction::definition(const std::string& term) const {
    // Calling an empty std::function throws, so an action built without a lookup treats each term
    // as unknown.
    if (!lookup_) return std::nullopt;
    auto found = lookup_(term);
    if (!found || found->empty()) return std::nullopt;
    return found;
}

std::optional<URL> DefineAction::dictionaryURL(const std::string& term) {
    if (term.empty()) return std::nullopt;
    return URL::parse("x-dictionary:d:" + url::percentEncode(term, url::isQueryValueAllowed));
}

bool DefineAction::isEnabled(const ActionContext& context) const {
    const auto term = text::trim(context.selection.text);
    if (term.empty() || text::graphemeCount(term) > kMaxTermCharacters) return false;
    if (!hasOnePiece(term)) return false;
    if (!builtintext::containsLetter(term)) return false;
    if (!isSingleWord(term)) return false;
    const auto lower = text::lowercasedRoot(term);
    if (lower.starts_with("http://") || lower.starts_with("https://") || term.find("www.") != std::string::npos) {
        return false;
    }
    // Arithmetic can contain a letter and no space, as in "x=1", and would otherwise pass as a
    // word. The hyphen is not listed, so "well-known" stays allowed.
    if (term.find_first_of("+*/=%") != std::string::npos) return false;
    // The application does its own lookup, so a definition from `lookup_` is not required.
    if (opensInDictionaryApp()) return true;
    return definition(term).has_value();
}

ActionResult DefineAction::perform(const ActionContext& context) const {
    const auto term = text::trim(context.selection.text);
    if (opensInDictionaryApp()) {
        if (auto url = dictionaryURL(term)) return result::OpenURL{std::move(*url)};
        return result::None{};
    }
    if (auto found = definition(term)) return result::Text{std::move(*found)};
    return result::None{};
}

}  // namespace core
