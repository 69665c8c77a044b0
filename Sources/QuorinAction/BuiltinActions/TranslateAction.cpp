/*
 * Offers and runs translation of the selected text. Both isEnabled and perform trim the selection
 * and pass it through detectedLanguage, so the same confidence threshold decides whether the
 * action is offered and whether it runs. perform then derives the target from the detected source
 * and the user's current language, and hands text, source and target to the translator. Nothing is
 * remembered between the two calls.
 */
#include "QuorinAction/BuiltinActions/TranslateAction.hpp"

#include "Core/Actions/Builtin/BuiltinText.hpp"
#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/Translation/ApertiumTranslator.hpp"

namespace app {

TranslateAction::TranslateAction()
    : TranslateAction(std::make_shared<Cld2LanguageRecognizer>(), ApertiumTranslator::system()) {}

TranslateAction::TranslateAction(std::shared_ptr<const LanguageRecognizing> recognizer,
                                 std::shared_ptr<Translating> translator)
    : recognizer_(std::move(recognizer)), translator_(std::move(translator)) {}

std::string TranslateAction::title() const { return core::L("Translate"); }

core::ActionChrome TranslateAction::chrome() const {
    return core::ActionChrome({.showsLoading = true,
                               .outputKind = core::ExtensionOutputKind::text,
                               .recommendedResult = core::ExtensionResultDelivery::preview});
}

std::vector<std::string> TranslateAction::keywords() const {
    return {"translate", "traduzir", "tradução", "language", "idioma"};
}

std::optional<Language> TranslateAction::detectedLanguage(std::string_view text, const LanguageRecognizing& recognizer) {
    const auto hypothesis = recognizer.dominantLanguage(text);
    // The threshold is inclusive: with a minimum of 0.5, a probability of 0.5 is accepted and 0.49
    // gives no language.
    if (!hypothesis || hypothesis->probability < minimumConfidence) return std::nullopt;
    return Language{hypothesis->identifier};
}

Language TranslateAction::targetLanguage(const Language& source, const Language& preferred) {
    if (source.languageCode() == preferred.languageCode()) return Language{"en"};
    return preferred;
}

bool TranslateAction::isEnabled(const core::ActionContext& context) const {
    if (!recognizer_->isAvailable()) return false;
    const auto text = core::text::trim(context.selection.text);
    // The limits count graphemes, not bytes: "ação" is 4 characters although it takes 6 bytes in
    // composed UTF-8. Detection comes last, after the simpler tests have turned away unsuitable
    // text.
    const auto characters = core::text::graphemeCount(text);
    if (characters < minimumCharacters || characters > maximumCharacters) return false;
    if (!core::builtintext::containsLetter(text)) return false;
    if (text.starts_with("http://") || text.starts_with("https://")) return false;
    return detectedLanguage(text, *recognizer_).has_value();
}

core::ActionResult TranslateAction::perform(const core::ActionContext& context) const {
    // Availability and language are checked again, so perform does not depend on an earlier
    // isEnabled. The length, letter and web address tests are not repeated here.
    if (!recognizer_->isAvailable()) return core::result::None{};
    const auto text = core::text::trim(context.selection.text);
    const auto source = detectedLanguage(text, *recognizer_);
    if (!source) return core::result::None{};
    const auto target = targetLanguage(*source, Language::current());
    try {
        return core::result::Text{translator_->translate(text, *source, target)};
    } catch (const core::Error& error) {
        // Only core::Error becomes a toast; an exception of an unrelated type passes through to
        // the caller.
        core::Log::coordinator().error("Tradução local indisponível: {}", core::pub(error.description()));
        return core::result::Toast{core::StatusFeedback{.message = error.description(),
                                                        .style = core::StatusFeedback::Style::error,
                                                        .symbolName = "translate",
                                                        .isLoading = false,
                                                        .keepVisible = true}};
    }
}

}  // namespace app
