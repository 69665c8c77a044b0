#include "Core/Actions/Builtin/TextTransformActions.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Core/Actions/Builtin/BuiltinText.hpp"
#include "Core/System/IcuString.hpp"
#include "Core/System/Localization.hpp"

namespace core {

std::string_view toRaw(CaseTransformAction::Style style) {
    switch (style) {
        case CaseTransformAction::Style::upper:
            return "upper";
        case CaseTransformAction::Style::lower:
            return "lower";
        case CaseTransformAction::Style::title:
            return "title";
    }
    return "upper";
}

template <>
std::optional<CaseTransformAction::Style> fromRaw<CaseTransformAction::Style>(std::string_view raw) {
    return findRaw(CaseTransformAction::allStyles, raw);
}

// MARK: TransformAction

std::string TransformAction::title() const { return L("Transform Case"); }

ActionChrome TransformAction::chrome() const {
    return ActionChrome({.popupBehavior = ActionChrome::PopupBehavior::showSubActions});
}

std::vector<std::string> TransformAction::keywords() const {
    return {"case", "uppercase", "lowercase", "title", "caixa", "maiúsculas", "minúsculas"};
}

bool TransformAction::isEnabled(const ActionContext& context) const {
    for (const auto style : CaseTransformAction::allStyles) {
        if (CaseTransformAction(style).isEnabled(context)) return true;
    }
    return false;
}

ActionResult TransformAction::perform(const ActionContext&) const { return result::None{}; }

ActionList TransformAction::subActions(const ActionList& actions) const {
    const std::string prefix = std::string(actionID) + ".";
    ActionList members;
    for (const auto& action : actions) {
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
            std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(locale, status));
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
    if (text.empty() || static_cast<std::int64_t>(text.size()) > CaseTransformAction::maxTextLength) return false;
    if (!builtintext::containsLetter(text)) return false;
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

WordCountAction::Counts WordCountAction::counts(std::string_view text) {
    return {text::words(text).size(), text::graphemeCount(text)};
}

bool WordCountAction::isEnabled(const ActionContext& context) const {
    return counts(context.selection.text).words > 1;
}

ActionResult WordCountAction::perform(const ActionContext& context) const {
    const auto [words, characters] = counts(context.selection.text);
    // The localized format's two "%lld" take the counts in order.
    auto message = L("Words: %lld · Characters: %lld");
    for (const auto count : {words, characters}) {
        const auto at = message.find("%lld");
        if (at == std::string::npos) break;
        message.replace(at, 4, std::to_string(count));
    }
    return result::Toast{StatusFeedback{std::move(message), StatusFeedback::Style::info, "number", false, true}};
}

}  // namespace core
