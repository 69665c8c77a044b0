#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/Translation/Language.hpp"
#include "QuorinAction/Translation/LanguageRecognizer.hpp"
#include "QuorinAction/Translation/Translating.hpp"

namespace app {

/// The built-in translation action: recognizes the language of the selection and translates it
/// on this machine into the user's language (English when it is in the user's language
/// already). Offered only while the recognizer works; a translation that fails shows an error
/// toast that says what to install.
class TranslateAction final : public core::ConfigurableAction {
public:
    static constexpr double minimumConfidence = 0.5;
    static constexpr std::size_t minimumCharacters = 2;
    static constexpr std::size_t maximumCharacters = 5000;

    /// CLD2 and Apertium.
    TranslateAction();
    TranslateAction(std::shared_ptr<const LanguageRecognizing> recognizer, std::shared_ptr<Translating> translator);

    std::string id() const override { return "builtin.translate"; }
    std::string title() const override;
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("translate"); }
    core::ActionChrome chrome() const override;
    std::string preferenceIconName() const override { return "translate"; }
    std::vector<std::string> keywords() const override;
    /// A trimmed selection of 2 to 5000 characters with a letter, not a web address, whose
    /// language is recognized.
    bool isEnabled(const core::ActionContext& context) const override;
    /// `Text` with the translation, `Toast` when it fails, `None` without a recognized language.
    /// Blocks while the translator runs; throws only `core::CancellationError`.
    core::ActionResult perform(const core::ActionContext& context) const override;

    /// The recognizer's most likely language when it is at least `minimumConfidence` sure.
    static std::optional<Language> detectedLanguage(std::string_view text, const LanguageRecognizing& recognizer);
    /// English when both languages have the same language code or neither has one, else the
    /// preferred language unchanged.
    static Language targetLanguage(const Language& source, const Language& preferred);

private:
    std::shared_ptr<const LanguageRecognizing> recognizer_;
    std::shared_ptr<Translating> translator_;
};

}  // namespace app
