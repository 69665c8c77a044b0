/*
 * Drives TranslateAction through two fakes: a recognizer that hands back a preset language guess
 * and a translator that records each request and answers with a preset text or throws. The tests
 * change the fakes between calls and check when the action is enabled, which target language it
 * picks, and what perform returns for an answer, an error and a cancellation. One test reads the
 * action's fixed identity, and the last runs the CLD2 recognizer on real sentences.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CoreTests/Manifest/ManifestTestSupport.hpp"
#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/BuiltinActions/TranslateAction.hpp"
#include "QuorinAction/Translation/ApertiumTranslator.hpp"

namespace app {
namespace {

/// Answers the same language for every text, with the probability set.
class FixedRecognizer final : public LanguageRecognizing {
public:
    bool isAvailable() const override { return available; }
    std::optional<LanguageHypothesis> dominantLanguage(std::string_view text) const override {
        // The view is copied into a string because the caller's text need not outlive the call;
        // the list is mutable since this override is const.
        seen.emplace_back(text);
        return hypothesis;
    }
    bool available = true;
    std::optional<LanguageHypothesis> hypothesis = LanguageHypothesis{"en", 0.97};
    mutable std::vector<std::string> seen;
};

/// Records what it is asked and answers `translation`, or throws `failure`.
class RecordingTranslator final : public Translating {
public:
    std::string translate(const std::string& text, const Language& source, const Language& target) override {
        // Recorded before the throw, so a request that fails still counts as asked.
        asked.push_back({text, source, target});
        if (failure) throw *failure;
        return translation;
    }
    struct Request {
        std::string text;
        Language source;
        Language target;
    };
    std::vector<Request> asked;
    std::string translation = "la casa";
    std::optional<core::Error> failure;
};

// Keeps the error messages of the "coordinator" category and drops the rest, so a test can compare
// the whole list without unrelated log lines upsetting it.
class CoordinatorLog final : public core::LogSink {
public:
    void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel level,
                const std::string& message) override {
        // The lock covers the append; the failed-translation test reads the list without it, after
        // the sinks have been removed.
        std::lock_guard lock(mutex);
        if (category == "coordinator" && level == core::LogLevel::error) errors.push_back(message);
    }
    std::mutex mutex;
    std::vector<std::string> errors;
};

core::ActionContext selecting(std::string text) {
    core::ActionContext context;
    context.selection.text = std::move(text);
    return context;
}

TEST(TranslateActionTest, EnablementFollowsLengthLettersWebPrefixAndConfidence) {
    auto recognizer = std::make_shared<FixedRecognizer>();
    // The action shares the recognizer with the test, so the changes made to it below reach this
    // same action.
    const TranslateAction action(recognizer, std::make_shared<RecordingTranslator>());
    struct Case {
        const char* name;
        std::string text;
        double probability;
        bool enabled;
    };
    const Case cases[] = {
        {"one character", "a", 0.97, false},
        {"two characters", "ab", 0.97, true},
        {"5000 characters", std::string(5000, 'a'), 0.97, true},
        {"5001 characters", std::string(5001, 'a'), 0.97, false},
        {"white space is not counted", "  a \n", 0.97, false},
        {"no letter", "12 + 34", 0.97, false},
        {"a web address", "http://example.com", 0.97, false},
        {"a secure web address", "https://example.com", 0.97, false},
        {"the prefix in capitals passes this test", "HTTPS://example.com", 0.97, true},
        {"below the confidence", "The house is on the hill.", 0.49, false},
        {"at the confidence", "The house is on the hill.", 0.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recognizer->hypothesis = LanguageHypothesis{"en", c.probability};
        EXPECT_EQ(action.isEnabled(selecting(c.text)), c.enabled);
    }
    recognizer->hypothesis = std::nullopt;
    EXPECT_FALSE(action.isEnabled(selecting("The house is on the hill.")));
    // The good guess is put back first, so that the missing recognizer alone can account for the
    // next refusal.
    recognizer->hypothesis = LanguageHypothesis{"en", 0.97};
    recognizer->available = false;
    EXPECT_FALSE(action.isEnabled(selecting("The house is on the hill.")));
    // perform checks for itself and does not rely on the caller having asked isEnabled; without a
    // recognizer it gives an empty result.
    EXPECT_TRUE(action.perform(selecting("The house is on the hill.")).is<core::result::None>());
}

TEST(TranslateActionTest, TheTargetIsThePreferredLanguageUnlessTheTextIsInItAlready) {
    struct Case {
        const char* source;
        const char* preferred;
        const char* target;
    };
    // Languages are compared without region or script: "pt" against "pt-BR" counts as the same,
    // and so does "zh-Hant" against "zh-Hans", so both fall back to "en". Otherwise the preferred
    // tag is passed on whole, as "es-ES" is. An empty preference gives "en", and an unknown source
    // still goes into the preferred language.
    for (const auto& c : {Case{"en", "es-ES", "es-ES"}, Case{"es", "es-ES", "en"}, Case{"pt", "pt-BR", "en"},
                          Case{"en", "pt-BR", "pt-BR"}, Case{"en", "en-US", "en"}, Case{"", "", "en"},
                          Case{"", "fr", "fr"}, Case{"zh-Hant", "zh-Hans", "en"}}) {
        SCOPED_TRACE(std::string(c.source) + " for " + c.preferred);
        EXPECT_EQ(TranslateAction::targetLanguage(Language{c.source}, Language{c.preferred}), Language{c.target});
    }
}

TEST(TranslateActionTest, PerformTranslatesTheTrimmedTextIntoTheUsersLanguage) {
    // The locale must be in place before perform, which derives the target from it: "es_ES"
    // reaches the translator as the tag "es-ES".
    const testsupport::ScopedDefaultLocale spanish("es_ES");
    auto recognizer = std::make_shared<FixedRecognizer>();
    auto translator = std::make_shared<RecordingTranslator>();
    const TranslateAction action(recognizer, translator);
    const auto result = action.perform(selecting("\n  The house  \n"));
    // A fatal check, because as<Text>() is dereferenced on the next line.
    ASSERT_TRUE(result.is<core::result::Text>());
    EXPECT_EQ(result.as<core::result::Text>()->text, "la casa");
    ASSERT_EQ(translator->asked.size(), 1u);
    EXPECT_EQ(translator->asked[0].text, "The house");
    EXPECT_EQ(translator->asked[0].source, Language{"en"});
    EXPECT_EQ(translator->asked[0].target, Language{"es-ES"});

    // A Spanish text for a Spanish user goes into English.
    recognizer->hypothesis = LanguageHypothesis{"es", 0.9};
    action.perform(selecting("La casa"));
    EXPECT_EQ(translator->asked.back().target, Language{"en"});

    // 0.2 is below the 0.5 limit, so perform stops before the translator; the count stays at the
    // two requests made above.
    recognizer->hypothesis = LanguageHypothesis{"es", 0.2};
    EXPECT_TRUE(action.perform(selecting("La casa")).is<core::result::None>());
    EXPECT_EQ(translator->asked.size(), 2u);
}

TEST(TranslateActionTest, AFailedTranslationLogsAndShowsAKeptErrorToast) {
    auto log = std::make_shared<CoordinatorLog>();
    // The sink has to be registered before perform, or the error line would be missed.
    core::Log::addSink(log);
    auto translator = std::make_shared<RecordingTranslator>();
    translator->failure = core::Error(ApertiumTranslator::errorDomain, ApertiumTranslator::pairNotInstalled,
                                      "Install apertium-eng-spa to translate English to Spanish.");
    const TranslateAction action(std::make_shared<FixedRecognizer>(), translator);
    const auto result = action.perform(selecting("The house is on the hill."));
    // Removed before the first fatal assertion, so that an early return cannot leave this sink
    // registered for later tests.
    core::Log::removeAllSinks();
    ASSERT_TRUE(result.is<core::result::Toast>());
    // The toast carries the error's message unchanged, while the log line below puts a prefix
    // before it.
    EXPECT_EQ(result.as<core::result::Toast>()->feedback,
              (core::StatusFeedback{.message = "Install apertium-eng-spa to translate English to Spanish.",
                                    .style = core::StatusFeedback::Style::error,
                                    .symbolName = "translate",
                                    .isLoading = false,
                                    .keepVisible = true}));
    EXPECT_EQ(log->errors, (std::vector<std::string>{
                               "Tradução local indisponível: Install apertium-eng-spa to translate English to Spanish."}));
    // A cancelled run is no failure: it ends the run.
    translator->failure.reset();
    // The override is private, yet callable: access is checked against Translating, through which
    // the action makes the call.
    class Cancelled final : public Translating {
        std::string translate(const std::string&, const Language&, const Language&) override {
            throw core::CancellationError();
        }
    };
    const TranslateAction cancelled(std::make_shared<FixedRecognizer>(), std::make_shared<Cancelled>());
    // Unlike core::Error, which becomes a toast, the cancellation passes through perform to its
    // caller.
    EXPECT_THROW(cancelled.perform(selecting("The house is on the hill.")), core::CancellationError);
}

TEST(TranslateActionTest, KeepsItsPlaceTitleAndChrome) {
    // Built without collaborators: the values checked here need neither a recognizer nor a
    // translator.
    const TranslateAction action;
    EXPECT_EQ(action.id(), "builtin.translate");
    EXPECT_EQ(action.title(), "Translate");
    EXPECT_EQ(action.icon(), core::ActionIcon::symbol("translate"));
    EXPECT_EQ(action.preferenceIconName(), "translate");
    EXPECT_EQ(action.keywords(), (std::vector<std::string>{"translate", "traduzir", "tradução", "language", "idioma"}));
    EXPECT_TRUE(action.chrome().showsLoading());
    EXPECT_EQ(action.chrome().outputKind(), core::ExtensionOutputKind::text);
    EXPECT_EQ(action.chrome().recommendedResult(), core::ExtensionResultDelivery::preview);
}

// CLD2 itself (scripts/install-deps.sh installs libcld2-dev).
TEST(Cld2LanguageRecognizerTest, NamesTheLanguageOfASentence) {
    const Cld2LanguageRecognizer recognizer;
    ASSERT_TRUE(recognizer.isAvailable());
    struct Case {
        const char* text;
        std::optional<std::string> language;
    };
    for (const auto& c : {Case{"The house is on the hill. Where is the library?", "en"},
                          Case{"Guten Morgen, wie geht es dir heute?", "de"},
                          Case{"Bonjour tout le monde, comment allez-vous?", "fr"},
                          Case{"12345 67890", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        const auto detected = TranslateAction::detectedLanguage(c.text, recognizer);
        // Reduces the guess to its identifier and keeps "none" as nullopt, so the digits-only case
        // compares like the others.
        EXPECT_EQ(detected ? std::optional(detected->identifier) : std::nullopt, c.language);
    }
}

}  // namespace
}  // namespace app
