// The AI custom action service over a provider that answers what the test says: what is sent,
// how answers are cleaned and strictly decoded, how the model's words map onto kinds,
// deliveries, titles and icons, and that only JavaScript is handed to the syntax check.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/AICustomActionService.hpp"

namespace {

using app::AIActionDeliveryMode;
using app::AICustomActionService;
using app::AIError;
using Generated = AICustomActionService::Generated;

/// A provider that gives one fixed answer (or error) and remembers what it was sent.
class CannedProvider final : public app::AIProvider {
public:
    explicit CannedProvider(std::string answer) : answer_(std::move(answer)) {}
    app::AIProviderType type() const override { return app::AIProviderType::local; }
    void processStream(const std::string& prompt, const std::string& text, const PieceHandler& onPiece) const override {
        std::lock_guard lock(mutex_);
        // Recorded before a failure is thrown, so the lists show what was sent even when the
        // request fails.
        prompts.push_back(prompt);
        texts.push_back(text);
        // A set failure wins over the canned answer, which is then not delivered at all.
        if (failure) std::rethrow_exception(failure);
        onPiece(answer_);
    }
    std::exception_ptr failure;
    mutable std::vector<std::string> prompts;
    mutable std::vector<std::string> texts;

private:
    std::string answer_;
    // Mutable because processStream is const and still has to lock it.
    mutable std::mutex mutex_;
};

// Keeps error lines of the "ai" category alone, so that unrelated log output cannot upset the
// count of expected lines.
class RecordingAILog final : public core::LogSink {
public:
    void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex_);
        if (category == "ai" && level == core::LogLevel::error) lines.push_back(message);
    }
    std::vector<std::string> lines;

private:
    std::mutex mutex_;
};

// Runs the service directly, with no worker or main queue: prepare builds the request, send calls
// the provider and returns the decoded result or throws. Results can thus be checked as soon as
// the call returns.
class AICustomActionServiceTest : public testing::Test {
protected:
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager manager{store};
    std::vector<std::string> checked;

    // Reports scripts containing "function(" as broken. A named function passes, since "function
    // action(t)" has a name between the keyword and the parenthesis. Each script is noted first,
    // so the checked list gives both the order and the number of calls, accumulated over the whole
    // test.
    AICustomActionService::SyntaxCheck check = [this](std::string_view script) -> std::optional<app::JavaScriptSyntaxIssue> {
        checked.emplace_back(script);
        if (script.find("function(") != std::string_view::npos) return app::JavaScriptSyntaxIssue{"SyntaxError: bad", 1};
        return std::nullopt;
    };

    // Installs a new provider in place of the previous one and returns it, so a test can read what
    // was sent or set a failure before sending.
    std::shared_ptr<CannedProvider> answering(std::string answer) {
        auto provider = std::make_shared<CannedProvider>(std::move(answer));
        manager.setProviderOverride(provider);
        return provider;
    }
    Generated generate(const std::string& answer, const std::string& request = "Shout it") {
        answering(answer);
        return AICustomActionService::send(AICustomActionService::prepare(manager, request), check);
    }
    /// The kind of error a generation threw, none when it succeeded.
    std::optional<AIError::Kind> failureOf(const std::string& answer) {
        // Catches AIError alone; an exception of another type escapes and fails the test instead
        // of passing for a decoding error.
        try {
            generate(answer);
        } catch (const AIError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

TEST_F(AICustomActionServiceTest, TheTrimmedRequestFollowsTheInstructionsWhichEndWithTheStandaloneMarker) {
    const auto provider = answering(R"(<result>{"action":{"title":"T"}}</result>)");
    AICustomActionService::send(AICustomActionService::prepare(manager, "  \n Format JSON\t\n "), check);
    ASSERT_EQ(provider->prompts.size(), 1u);
    const auto& instructions = AICustomActionService::systemPromptText();
    EXPECT_TRUE(instructions.ends_with(app::AIRequestSupport::standalonePromptMarker));
    EXPECT_TRUE(instructions.starts_with("You are an expert Velloq macOS extension architect.\n"));
    // The request comes after the marker that closes the instructions, so the marker sits in the
    // middle of the full prompt. The isStandalonePrompt check below shows that it is still
    // recognised there.
    EXPECT_EQ(provider->prompts[0], instructions + "\n\nUser Request: Format JSON");
    EXPECT_EQ(provider->texts[0], "") << "no selected text goes with it";
    EXPECT_TRUE(app::AIRequestSupport::isStandalonePrompt(provider->prompts[0]));
}

TEST_F(AICustomActionServiceTest, WithAIOffNothingIsSentAndTheErrorSaysHowToTurnItOn) {
    const auto provider = answering(R"({"action":{}})");
    manager.setAIEnabled(false);
    try {
        // The refusal comes from prepare, before there is anything to pass to send, which is why
        // the provider sees no prompt.
        AICustomActionService::prepare(manager, "Format JSON");
        FAIL() << "AI is off";
    } catch (const AIError& error) {
        EXPECT_EQ(error.kind(), AIError::Kind::providerUnavailable);
        EXPECT_STREQ(error.what(), "AI features are disabled. Please enable AI in Preferences → AI.");
    }
    EXPECT_TRUE(provider->prompts.empty());
}

TEST_F(AICustomActionServiceTest, TheProvidersOwnErrorPassesThroughUnchanged) {
    // The empty answer is a placeholder: the failure set next is thrown before it could be
    // delivered.
    const auto provider = answering("");
    provider->failure = std::make_exception_ptr(AIError::httpStatus(503, std::string("busy")));
    try {
        AICustomActionService::send(AICustomActionService::prepare(manager, "Shout it"), check);
        FAIL() << "the provider failed";
    } catch (const AIError& error) {
        // Compares the whole error, so the status and the message must both survive and not just
        // the kind.
        EXPECT_EQ(error, AIError::httpStatus(503, std::string("busy")));
    }
}

TEST_F(AICustomActionServiceTest, AnswersAreCleanedOfTagsAndFencesThenDecodedStrictly) {
    const std::string object = R"({"name":"N","action":{"title":"Upper","scriptCode":"x"}})";
    // Cleaning removes wrappers, not prose: result tags, text outside them and code fences go, but
    // words beside the object make decoding fail. In the unclosed-fence row the object is a single
    // line, so dropping the opening fence and the last line leaves nothing to decode. A null
    // member is treated as missing, whereas a member of the wrong type rejects the whole answer.
    const struct {
        const char* name;
        std::string answer;
        bool decodes;
    } cases[] = {
        {"bare object", object, true},
        {"in result tags", "<result>" + object + "</result>", true},
        {"tags after reasoning", "<think>hmm</think>\n<result>\n" + object + "\n</result>", true},
        {"fenced with a language word", "<result>```json\n" + object + "\n```</result>", true},
        {"fence never closed loses its last line", "```json\n" + object, false},
        {"prose before the object", "<result>Here it is: " + object + "</result>", false},
        {"prose after the object", object + " Enjoy!", false},
        {"isAsync as a string", R"({"action":{"title":"T","isAsync":"true"}})", false},
        {"a number for a title", R"({"action":{"title":7}})", false},
        {"an object for actions", R"({"actions":{"title":"T"}})", false},
        {"not an object", R"(["action"])", false},
        {"no action at all", R"({"name":"N"})", false},
        {"null action and no actions", R"({"action":null,"actions":[]})", false},
        {"null members count as absent", R"({"name":null,"action":{"title":"T","icon":null,"isAsync":null}})", true},
        {"unknown keys ignored", R"({"version":2,"action":{"title":"T","permissions":["net"]}})", true},
    };
    for (const auto& c : cases) {
        const auto failure = failureOf(c.answer);
        if (c.decodes) {
            EXPECT_FALSE(failure) << c.name;
        } else {
            // An answer that decodes by mistake gives nullopt, which is not equal to the kind, so
            // this check catches it as well as a wrong error.
            EXPECT_EQ(failure, AIError::Kind::invalidResponse) << c.name;
        }
    }
    // Covers a fence without result tags around it, and checks that the content survives cleaning,
    // not merely that decoding succeeds.
    EXPECT_EQ(generate("```json\n" + object + "\n```").synthesis.title, "Upper");
}

TEST_F(AICustomActionServiceTest, TheFirstOfSeveralActionsIsTakenWhenThereIsNoSingleOne) {
    // With no "action" member, the first entry of "actions" is used and the second is ignored.
    const auto generated =
        generate(R"({"actions":[{"title":"First","type":"url","url":"https://a.example/{text}"},{"title":"Second"}]})");
    EXPECT_EQ(generated.synthesis.title, "First");
    EXPECT_EQ(generated.synthesis.kind, "url");
    EXPECT_EQ(generated.synthesis.urlTemplate, "https://a.example/{text}");
}

TEST_F(AICustomActionServiceTest, KindsMapFromTheModelsTypeInAnyLetterCase) {
    // Unrecognised types fall back to javascript, as python does. The type is not trimmed, so "
    // url" with its leading space counts as unrecognised too.
    const struct {
        const char* type;
        const char* kind;
    } cases[] = {
        {"url", "url"},          {"WebSearch", "url"},           {"web", "url"},
        {"SEARCH", "url"},       {"shell", "shell"},             {"shellInline", "shell"},
        {"script", "shell"},     {"textsnippet", "textsnippet"}, {"Snippet", "textsnippet"},
        {"text", "textsnippet"}, {"javascript", "javascript"},   {"python", "javascript"},
        {" url", "javascript"},  {"", "javascript"},
    };
    for (const auto& c : cases) {
        // Each word is tried on the mapping function and again through a full answer, so a mapping
        // that is right but not applied while decoding would show up.
        EXPECT_EQ(AICustomActionService::kindFor(std::string(c.type)), c.kind) << c.type;
        EXPECT_EQ(generate(std::string(R"({"action":{"type":")") + c.type + R"("}})").synthesis.kind, c.kind) << c.type;
    }
    EXPECT_EQ(generate(R"({"action":{}})").synthesis.kind, "javascript") << "no type";
}

TEST_F(AICustomActionServiceTest, DeliveriesMapFromTheModelsResult) {
    const struct {
        // nullopt stands for an answer without a result member, which gives the same delivery as
        // an unrecognised word such as "show": replace.
        std::optional<std::string> result;
        AIActionDeliveryMode delivery;
    } cases[] = {
        {"paste-or-copy", AIActionDeliveryMode::replace}, {std::nullopt, AIActionDeliveryMode::replace},
        {"replace", AIActionDeliveryMode::replace},       {"copy", AIActionDeliveryMode::copy},
        {"COPY", AIActionDeliveryMode::copy},             {"preview", AIActionDeliveryMode::preview},
        {"Open", AIActionDeliveryMode::preview},          {"show", AIActionDeliveryMode::replace},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AICustomActionService::deliveryFor(c.result), c.delivery) << c.result.value_or("(none)");
    }
    EXPECT_EQ(generate(R"({"action":{"result":"Copy"}})").synthesis.delivery, AIActionDeliveryMode::copy);
    EXPECT_EQ(core::fromRaw<AIActionDeliveryMode>("preview"), AIActionDeliveryMode::preview);
    // Reading the enum's raw value is exact about case, unlike deliveryFor, which accepts "COPY"
    // and "Open".
    EXPECT_EQ(core::fromRaw<AIActionDeliveryMode>("Preview"), std::nullopt);
}

TEST_F(AICustomActionServiceTest, TitlesDescriptionsIconsAndTheRestHaveTheirFallbacks) {
    auto s = generate(R"({"action":{}})").synthesis;
    // Apart from the title, the expected value is a default-constructed synthesis, so this
    // comparison also pins the struct's own defaults.
    app::AICustomActionSynthesis fallbacks;
    fallbacks.title = "Custom Action";
    EXPECT_EQ(s, fallbacks) << "an empty description and script, JavaScript, wand.and.stars, replace, not async";
    EXPECT_EQ(generate(R"({"name":"From Name","action":{}})").synthesis.title, "From Name");
    // The fallback runs from the action's title to the top-level name to "Custom Action", but
    // applies to a missing title, not an empty one. The builder replaces a blank title later, when
    // the action is saved.
    EXPECT_EQ(generate(R"({"name":"From Name","action":{"title":""}})").synthesis.title, "") << "an empty title stays";

    s = generate(R"({"description":"Shouts.","action":{"type":"javascript","scriptCode":"function action(t) { return t; }",)"
                 R"("isAsync":true,"icon":" symbol(megaphone) ","output":"text"}})")
            .synthesis;
    EXPECT_EQ(s.description, "Shouts.");
    // Outer spaces are trimmed first and the symbol(...) wrapper is removed after that: "
    // symbol(megaphone) " becomes "megaphone".
    EXPECT_EQ(s.iconSymbol, "megaphone");
    EXPECT_TRUE(s.isAsync);
    EXPECT_EQ(s.scriptCode, "function action(t) { return t; }");
    EXPECT_EQ(s.urlTemplate, std::nullopt);

    // These are empty after trimming or unwrapping, and an empty name falls back to the default
    // icon.
    for (const char* icon : {"   ", "symbol()", "\n"}) EXPECT_EQ(AICustomActionService::sanitizeIcon(icon), "wand.and.stars") << icon;
    EXPECT_EQ(AICustomActionService::sanitizeIcon("symbol( eye)"), " eye") << "the inner text is not trimmed again";
    EXPECT_EQ(AICustomActionService::sanitizeIcon("\tcurlybraces "), "curlybraces");
}

TEST_F(AICustomActionServiceTest, OnlyNonEmptyJavaScriptIsCheckedAndAnIssueIsLoggedNotFatal) {
    auto sink = std::make_shared<RecordingAILog>();
    // Sinks are registered globally, not per test, so this one has to be removed again before the
    // test ends.
    core::Log::addSink(sink);
    const auto broken = generate(R"({"action":{"type":"javascript","scriptCode":"function( {"}})");
    EXPECT_EQ(broken.synthesis.scriptCode, "function( {") << "returned all the same";
    EXPECT_EQ(broken.syntaxIssue, (app::JavaScriptSyntaxIssue{"SyntaxError: bad", 1}));
    // With no type the action counts as JavaScript, so this script is checked; it passes and adds
    // no log line.
    EXPECT_EQ(generate(R"({"action":{"scriptCode":"return 1"}})").syntaxIssue, std::nullopt);
    // The shell and url scripts contain "function(" on purpose: had they reached the check, they
    // would appear in the checked list and be logged as issues.
    generate(R"({"action":{"type":"shell","scriptCode":"function( {"}})");
    generate(R"({"action":{"type":"url","scriptCode":"function("}})");
    generate(R"({"action":{"type":"javascript","scriptCode":""}})");
    // Done before the assertions, so that a fatal one returning early cannot leave the sink
    // registered for later tests.
    core::Log::removeAllSinks();
    EXPECT_EQ(checked, (std::vector<std::string>{"function( {", "return 1"}));
    // Two scripts were checked but one was broken, hence a single line.
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_TRUE(sink->lines[0].starts_with("AI generated JavaScript with syntax issue: ")) << sink->lines[0];
}

}  // namespace
