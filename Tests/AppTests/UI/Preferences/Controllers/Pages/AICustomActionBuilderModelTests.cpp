// The "Create with AI" card's state without a display: generating on a worker the test runs,
// answers dropped after Cancel or for another request, the review's edits, and what "Add
// Action" saves, with the shell script's second confirmation and http(s)-only URLs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/AICustomActionBuilder.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using app::AIActionDeliveryMode;
using app::AICustomActionBuilder;
using Builder = AICustomActionBuilder;
using core::CustomActionType;

/// Answers each request with the next answer the test queued.
class QueuedProvider final : public app::AIProvider {
public:
    app::AIProviderType type() const override { return app::AIProviderType::local; }
    void processStream(const std::string& prompt, const std::string&, const PieceHandler& onPiece) const override {
        // The prompt is recorded before the empty-queue throw, so a failed request counts too.
        // FailuresShowTheirTextAndTryAgainSendsTheSameRequest relies on this when it expects two
        // prompts after one failure and one success.
        prompts.push_back(prompt);
        if (answers.empty()) throw app::AIError::invalidResponse();
        // Copied, not bound by reference, because the erase on the next line shifts or destroys
        // the element at the front.
        const auto answer = answers.front();
        answers.erase(answers.begin());
        onPiece(answer);
    }
    // Both lists are mutable because processStream is const in the provider interface, yet it has
    // to consume answers and log prompts.
    mutable std::vector<std::string> answers;
    mutable std::vector<std::string> prompts;
};

// Builds a tagged JavaScript answer. Inside the raw string, \n stays a backslash and an n, which
// the JSON decoder turns into a real line break, so the saved script matches an ordinary literal
// with "\n". The title and result are pasted in unescaped and must not contain quotes or
// backslashes.
std::string jsAnswer(const std::string& title, const std::string& result = "paste-or-copy") {
    return R"(<result>{"action":{"title":")" + title + R"(","type":"javascript","scriptCode":"function action(text) {\n  return text.toUpperCase();\n}","result":")" +
           result + R"("}}</result>)";
}

// Fakes surround a real builder and a real AIServiceManager, and the ports write what they receive
// into the fixture's vectors. Member order matters: the builder is declared last and so destroyed
// first, while the manager, queue and vectors that its ports refer to are still alive. Outcomes
// arrive in two steps, the launcher running the job and the main queue then being drained, so a
// test can look at the state between them.
class AICustomActionBuilderTest : public testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    app::AIServiceManager manager{store};
    std::shared_ptr<QueuedProvider> provider = std::make_shared<QueuedProvider>();
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    std::vector<core::CustomAction> saved;
    // An entry holding nullopt means the port was called with no preference, which differs from
    // the port not being called at all.
    std::vector<std::pair<std::string, std::optional<core::ResultDeliveryPreference>>> preferences;
    std::vector<std::string> uuids;
    std::vector<std::string> taken;
    int checks = 0;
    std::unique_ptr<Builder> builder;

    void SetUp() override {
        manager.setProviderOverride(provider);
        builder = std::make_unique<Builder>(Builder::Ports{
            .ai = manager,
            .syntaxCheck = [this](std::string_view script) -> std::optional<app::JavaScriptSyntaxIssue> {
                // Counts calls, so tests can tell whether a script was checked as well as what
                // came of it. A script containing "+;" is reported as broken, for example "return
                // t +; }"; other scripts pass.
                ++checks;
                if (script.find("+;") != std::string_view::npos) return app::JavaScriptSyntaxIssue{"SyntaxError: x", 2};
                return std::nullopt;
            },
            .customActionServices = [] { return std::shared_ptr<const core::CustomActionServices>(); },
            .save = [this](const core::CustomAction& action) { saved.push_back(action); },
            .setDeliveryPreference = [this](const std::string& id, std::optional<core::ResultDeliveryPreference> p) {
                preferences.emplace_back(id, p);
            },
            .isTaken = [this](std::string_view id) { return std::find(taken.begin(), taken.end(), id) != taken.end(); },
            .uuid = [this] {
                // Queued values are handed out first; after that the same fixed UUID comes back on
                // each call. A test that marks custom.0a1b2c3d as taken therefore has to queue a
                // different UUID for the redraw.
                auto next = uuids.empty() ? std::string("0A1B2C3D-0000-4000-8000-000000000000") : uuids.front();
                if (!uuids.empty()) uuids.erase(uuids.begin());
                return next;
            },
            .launcher = launcher,
        });
    }

    /// Generates `request` and lets the worker answer with `answer`.
    void review(const std::string& answer, const std::string& request = "Shout it") {
        // The answer must be queued before runAll, since the provider throws when its queue is
        // empty. The phase changes to Reviewing once the main queue has been drained.
        provider->answers.push_back(answer);
        builder->setPromptInput(request);
        builder->startGeneration();
        launcher->runAll();
        mainQueue.drain();
        // A fatal assertion returns from this helper but not from the test that called it, which
        // is why callers wrap review in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(builder->phase(), Builder::Phase{Builder::Reviewing{}});
    }
};

TEST_F(AICustomActionBuilderTest, ABlankRequestStartsNothingAndAnAnswerIsReviewed) {
    builder->setPromptInput(" \n\t ");
    EXPECT_FALSE(builder->canGenerate());
    builder->startGeneration();
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Idle{}});
    // An Idle phase alone would not show that no job was handed to the launcher, so the pending
    // count is checked as well.
    EXPECT_EQ(launcher->pending(), 0u);

    provider->answers.push_back(jsAnswer("Shout"));
    builder->setPromptInput("  Shout it \n");
    builder->startGeneration();
    // The phase carries the trimmed request, while promptInput keeps the text exactly as typed,
    // spaces and line break included.
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Generating{"Shout it"}});
    launcher->runAll();
    mainQueue.drain();
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Reviewing{}});
    EXPECT_EQ(builder->synthesis().title, "Shout");
    // The draft starts out equal to the generated script, so opening the editor shows the reviewed
    // code.
    EXPECT_EQ(builder->codeDraft(), builder->synthesis().scriptCode);
    EXPECT_EQ(builder->promptInput(), "  Shout it \n") << "the request stays until the action is added";
    EXPECT_EQ(checks, 1);
}

TEST_F(AICustomActionBuilderTest, ASuggestionBecomesTheRequestAndGeneratesAtOnce) {
    builder->useSuggestion(1);
    EXPECT_EQ(builder->promptInput(), "Extract all URLs from text");
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Generating{"Extract all URLs from text"}});
    // The job is left pending on purpose: the test is about the request being started, and no
    // answer is queued for it.
    EXPECT_EQ(launcher->pending(), 1u);
}

TEST_F(AICustomActionBuilderTest, AnAnswerAfterCancelOrForAnotherRequestIsDropped) {
    provider->answers = {jsAnswer("Late"), jsAnswer("Second")};
    builder->setPromptInput("first");
    builder->startGeneration();
    builder->cancelGeneration();
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Idle{}});
    EXPECT_EQ(builder->promptInput(), "first") << "Cancel keeps the request";
    // Cancelling marks the job but leaves it in the launcher. Running it afterwards reproduces a
    // worker that finishes late, and the phase must stay Idle.
    EXPECT_TRUE(launcher->nextIsCancelled());
    launcher->runAll();
    mainQueue.drain();
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Idle{}});

    // A second request replaces the first: only its answer lands.
    provider->answers = {jsAnswer("Old"), jsAnswer("New")};
    builder->setPromptInput("old");
    // Both jobs are started before either runs. The provider hands out answers in order, so the
    // title "New" can appear only if the replaced job still used up "Old" and that result was then
    // discarded.
    builder->startGeneration();
    builder->setPromptInput("new");
    builder->startGeneration();
    launcher->runAll();
    mainQueue.drain();
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Reviewing{}});
    EXPECT_EQ(builder->synthesis().title, "New");
}

TEST_F(AICustomActionBuilderTest, FailuresShowTheirTextAndTryAgainSendsTheSameRequest) {
    builder->setPromptInput("Shout it");
    // No answer is queued, so the provider throws invalidResponse, and the card shows that error's
    // text in its Failed phase.
    builder->startGeneration();
    launcher->runAll();
    mainQueue.drain();
    EXPECT_EQ(builder->phase(),
              Builder::Phase{Builder::Failed{"The AI provider returned an empty or unreadable response."}});
    provider->answers.push_back(jsAnswer("Shout"));
    // Started straight from Failed without setting the prompt again, so equal prompts show that
    // the request survived the failure.
    builder->startGeneration();
    launcher->runAll();
    mainQueue.drain();
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Reviewing{}});
    ASSERT_EQ(provider->prompts.size(), 2u);
    EXPECT_EQ(provider->prompts[0], provider->prompts[1]);

    builder->discard();
    // AI is switched off after the builder was made, so the builder has to consult the manager's
    // current setting rather than a value read at construction.
    manager.setAIEnabled(false);
    EXPECT_FALSE(builder->isAIEnabled());
    builder->startGeneration();
    EXPECT_EQ(builder->phase(),
              Builder::Phase{Builder::Failed{"AI features are disabled. Please enable AI in Preferences → AI."}});
    EXPECT_EQ(launcher->pending(), 0u) << "nothing is sent with AI off";
}

TEST_F(AICustomActionBuilderTest, AddSavesTheReviewedActionWithItsDeliveryAndEmptiesTheRequest) {
    // Replace is expressed in the action itself, as true in the last argument of javaScript, with
    // no stored preference. Copy and preview turn that flag off and store a preference instead.
    const struct {
        AIActionDeliveryMode delivery;
        bool replaces;
        std::optional<core::ResultDeliveryPreference> preference;
    } cases[] = {
        {AIActionDeliveryMode::replace, true, std::nullopt},
        {AIActionDeliveryMode::copy, false, core::ResultDeliveryPreference::copy},
        {AIActionDeliveryMode::preview, false, core::ResultDeliveryPreference::preview},
    };
    for (const auto& c : cases) {
        // The fixture lives through all three rounds, so the recorded calls are cleared to let the
        // size checks count one round.
        saved.clear();
        preferences.clear();
        ASSERT_NO_FATAL_FAILURE(review(jsAnswer("  Shout  ")));
        builder->setDelivery(c.delivery);
        EXPECT_EQ(builder->add(), Builder::AddOutcome::added);
        ASSERT_EQ(saved.size(), 1u);
        // The id is "custom." plus the first eight hex digits of the UUID in lower case:
        // 0A1B2C3D-0000-... becomes custom.0a1b2c3d.
        EXPECT_EQ(saved[0].id(), "custom.0a1b2c3d");
        EXPECT_EQ(saved[0].title(), "Shout");
        EXPECT_EQ(saved[0].iconName(), "wand.and.stars");
        EXPECT_EQ(saved[0].type(), CustomActionType::javaScript("function action(text) {\n  return text.toUpperCase();\n}",
                                                                 false, c.replaces));
        // The port is called once even for replace, where it receives nullopt.
        ASSERT_EQ(preferences.size(), 1u);
        EXPECT_EQ(preferences[0], std::make_pair(std::string("custom.0a1b2c3d"), c.preference));
        EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Idle{}});
        EXPECT_EQ(builder->promptInput(), "");
        EXPECT_TRUE(builder->showsSuccessBadge());
        // Hidden again so that the next round's check sees a badge shown by its own add, not one
        // left over.
        builder->hideSuccessBadge();
    }
    EXPECT_EQ(builder->add(), Builder::AddOutcome::refused) << "nothing to add outside the review";
}

TEST_F(AICustomActionBuilderTest, ATakenIdIsDrawnAgainAndABlankTitleSavesAsCustomAction) {
    ASSERT_NO_FATAL_FAILURE(review(jsAnswer("x")));
    taken = {"custom.0a1b2c3d"};
    // The id is drawn when the action is added, so setting these after the review is early enough.
    // The first UUID gives custom.0a1b2c3d, which is taken; the second gives custom.ffee0011,
    // which is saved.
    uuids = {"0A1B2C3D-1111-4000-8000-000000000000", "FFEE0011-1111-4000-8000-000000000000"};
    builder->setTitle(" \n ");
    builder->add();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id(), "custom.ffee0011");
    EXPECT_EQ(saved[0].title(), "Custom Action");
}

TEST_F(AICustomActionBuilderTest, EditedCodeIsSavedAndDoneTakesTheDraftAndChecksItAgain) {
    ASSERT_NO_FATAL_FAILURE(review(jsAnswer("Shout")));
    builder->toggleCodeEditing();
    EXPECT_TRUE(builder->isEditingCode());
    // Contains "+;", the text that the fixture's syntax check reports as broken.
    builder->setCodeDraft("function action(t) { return t +; }");
    EXPECT_EQ(builder->actionToSave("custom.a").type(),
              CustomActionType::javaScript("function action(t) { return t +; }", false, true))
        << "Add while editing takes the draft";
    EXPECT_NE(builder->synthesis().scriptCode, builder->codeDraft()) << "the synthesis keeps its code until Done";
    // The second toggle plays the part of Done: it copies the draft into the synthesis and runs
    // the syntax check on it, which yields the issue expected below.
    builder->toggleCodeEditing();
    EXPECT_EQ(builder->synthesis().scriptCode, "function action(t) { return t +; }");
    EXPECT_EQ(builder->syntaxIssue(), (app::JavaScriptSyntaxIssue{"SyntaxError: x", 2}));
    // Edit Code starts again from the reviewed code, losing an earlier draft.
    builder->setCodeDraft("lost");
    builder->toggleCodeEditing();
    EXPECT_EQ(builder->codeDraft(), "function action(t) { return t +; }");
}

TEST_F(AICustomActionBuilderTest, AShellScriptIsAddedOnlyAfterTheSecondConfirmation) {
    ASSERT_NO_FATAL_FAILURE(review(R"({"action":{"title":"List","type":"shell","scriptCode":"ls ~","result":"copy"}})"));
    // The first add saves nothing and only raises the question. Cancelling returns to the same
    // review rather than discarding it, so a later add can ask again and confirmShellScript then
    // saves.
    EXPECT_EQ(builder->add(), Builder::AddOutcome::awaitingShellConfirmation);
    EXPECT_TRUE(builder->isAwaitingShellConfirmation());
    EXPECT_TRUE(saved.empty());
    builder->cancelShellScript();
    EXPECT_FALSE(builder->isAwaitingShellConfirmation());
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(builder->phase(), Builder::Phase{Builder::Reviewing{}});

    builder->add();
    builder->confirmShellScript();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].type(), CustomActionType::shellScript("ls ~", false));
    EXPECT_EQ(checks, 0) << "a shell script is not given to the JavaScript check";
}

TEST_F(AICustomActionBuilderTest, URLActionsOpenOnlyWebAddressesAndFallBackToTheScript) {
    // The search row has its address in scriptCode, used because url is absent, and its upper-case
    // scheme is accepted and saved as written. The javascript: row needs the raw-string delimiter
    // j because its text contains )" and would otherwise end the literal early.
    const struct {
        const char* answer;
        std::optional<std::string> saves;  // none: refused
    } cases[] = {
        {R"({"action":{"type":"url","url":"https://duckduckgo.com/?q={text}"}})", "https://duckduckgo.com/?q={text}"},
        {R"({"action":{"type":"search","scriptCode":"HTTP://example.com/{text}"}})", "HTTP://example.com/{text}"},
        {R"({"action":{"type":"url","url":"file:///etc/passwd"}})", std::nullopt},
        {R"j({"action":{"type":"url","url":"javascript:alert(1)"}})j", std::nullopt},
        {R"({"action":{"type":"url","scriptCode":"x-scheme://open?{text}"}})", std::nullopt},
        {R"({"action":{"type":"url"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        saved.clear();
        ASSERT_NO_FATAL_FAILURE(review(c.answer));
        if (c.saves) {
            // addRefusal answers without adding anything, and the two must agree: no refusal means
            // add succeeds, a refusal means add saves nothing.
            EXPECT_EQ(builder->addRefusal(), std::nullopt) << c.answer;
            EXPECT_EQ(builder->add(), Builder::AddOutcome::added) << c.answer;
            ASSERT_EQ(saved.size(), 1u) << c.answer;
            EXPECT_EQ(saved[0].type(), CustomActionType::openURL(*c.saves));
        } else {
            EXPECT_TRUE(builder->addRefusal()) << c.answer;
            EXPECT_EQ(builder->add(), Builder::AddOutcome::refused) << c.answer;
            EXPECT_TRUE(saved.empty()) << c.answer;
            // A refused add stays in the review, so the round is closed by hand; a successful add
            // returns to Idle by itself.
            builder->discard();
        }
    }
}

TEST_F(AICustomActionBuilderTest, SnippetsLabelsAndThePathToTheAIPage) {
    // The type is matched without regard to case, and a snippet's template travels in scriptCode.
    ASSERT_NO_FATAL_FAILURE(review(R"({"action":{"type":"Snippet","scriptCode":"**{text}**"}})"));
    builder->add();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].type(), CustomActionType::textSnippet("**{text}**"));

    EXPECT_EQ(Builder::engineLabel("url"), "URL");
    EXPECT_EQ(Builder::engineLabel("shell"), "Shell");
    EXPECT_EQ(Builder::engineLabel("textsnippet"), "Snippet");
    EXPECT_EQ(Builder::engineLabel("javascript"), "JavaScript");
    EXPECT_EQ(Builder::codeCaption("shell"), "SHELL SCRIPT");
    EXPECT_EQ(Builder::codeCaption("url"), "JAVASCRIPT (JSC)");

    using app::SettingsPage;
    EXPECT_EQ(Builder::pathToAISettings({SettingsPage::customActions()}),
              (app::SettingsPath{SettingsPage::customActions(), SettingsPage::ai()}));
    // A path that already holds the AI page is cut back to it instead of gaining another copy, so
    // {ai, customActions, ai} becomes {ai}.
    EXPECT_EQ(Builder::pathToAISettings({SettingsPage::ai(), SettingsPage::customActions(), SettingsPage::ai()}),
              (app::SettingsPath{SettingsPage::ai()}));
}

}  // namespace
