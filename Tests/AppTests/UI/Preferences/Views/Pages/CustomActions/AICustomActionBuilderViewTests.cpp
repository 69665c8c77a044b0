// The "Create with AI" card offscreen, as a user meets it on the Custom Actions page: Ctrl+Return
// generates and Return is a new line in the request; in the review no key adds, only the click
// on Add Action does, and a shell script asks again first. Pictures of the card's idle,
// generating, review, added, shell question, error and AI-off views, light and dark.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "AppTests/Support/QtMainQueueScope.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "AppTests/UI/Preferences/PreferencesFakes.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/CustomActions/AICustomActionBuilderCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/CustomActions/CustomActionsPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ScriptCodeEditor.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

using Builder = app::AICustomActionBuilder;

// Drives the card with key and mouse events while the model and its worker are replaced.
// Ctrl+Return leaves the request waiting in a manual launcher; `answer()` runs it and then the
// event loop, which brings the card to its review or error view, and until then the generating
// view holds still. What Add Action accepts ends up in `saved`. A test calls `showCard()` first,
// because the helpers find their widgets by object name below the card. The limit is in
// milliseconds.
constexpr int builderWaitLimit = 10'000;

/// Answers each request with the next queued answer; an empty queue answers nothing usable.
class ScriptedModel final : public app::AIProvider {
public:
    app::AIProviderType type() const override { return app::AIProviderType::local; }
    void processStream(const std::string&, const std::string&, const PieceHandler& onPiece) const override {
        // The error view in the picture test comes from here: a request with nothing queued throws
        // and the card ends in its failed phase.
        if (answers.empty()) throw app::AIError::httpStatus(503, std::string("The model is still loading."));
        // A copy, because the erase below destroys the queued string before it is handed on.
        const auto answer = answers.front();
        answers.erase(answers.begin());
        onPiece(answer);
    }
    // Changed from a const method, hence mutable. Tests fill it before they run the worker.
    mutable std::vector<std::string> answers;
};

// The script has six lines, that is five line breaks, which the review test counts. The JSON is
// wrapped in result tags, while the shell answer below comes bare; the card accepts both.
const std::string kJavaScriptAnswer =
    R"(<result>{"name":"Shout","description":"Upper-cases the selection and adds an exclamation mark.",)"
    R"("action":{"title":"Shout","icon":"textformat","type":"javascript","result":"paste-or-copy",)"
    R"("scriptCode":"// Louder.\nfunction action(text) {\n  const loud = text.toUpperCase();\n  const mark = '!';\n)"
    R"(  return loud + mark;\n}"}}</result>)";
const std::string kShellAnswer =
    R"({"action":{"title":"List Files","icon":"terminal","type":"shell","result":"copy","scriptCode":"ls -la \"$HOME\""}})";

class AICustomActionBuilderViewTest : public testing::Test {
protected:
    void SetUp() override {
        testsupport::qtApplication();
        // Kept so that TearDown can give back the queue that was there before. Work posted to the
        // main queue now runs in Qt's event loop, which `answer()` turns.
        previous_ = core::MainQueue::installed();
        core::MainQueue::install(std::make_shared<app::QtMainQueue>());
        appearance.apply(app::QuorinAppearance::light);
        manager.setProviderOverride(model);
    }
    void TearDown() override {
        // The widgets go first, while the queue they were built under is still installed.
        host.reset();
        apptest::restoreMainQueue(previous_);
        // The appearance object is shared and the picture test leaves it dark.
        appearance.apply(app::QuorinAppearance::light);
    }

    /// The Custom Actions page with the card, in a window of the Settings window's width.
    app::AICustomActionBuilderCard& showCard() {
        // Replacing the host deletes the window before it and its card, so a second call starts
        // with a new card; widget pointers from the earlier one must not be used any more.
        host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        host->setPalette(appearance.palette(appearance.effectiveScheme()));
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        card = new app::AICustomActionBuilderCard(
            Builder::Ports{
                .ai = manager,
                .syntaxCheck = [this](std::string_view script) -> std::optional<app::JavaScriptSyntaxIssue> {
                    // Takes the place of a real parser: the text "+;" is a mistake and everything
                    // else passes.
                    if (script.find("+;") == std::string_view::npos) return std::nullopt;
                    // The line is fixed at 3, so a test must put its slip there for the mark to
                    // match.
                    return app::JavaScriptSyntaxIssue{"SyntaxError: Unexpected token ';'", 3};
                },
                .customActionServices = [] { return std::shared_ptr<const core::CustomActionServices>(); },
                .save = [this](const core::CustomAction& action) { saved.push_back(action); },
                .setDeliveryPreference = {},
                .isTaken = [](std::string_view) { return false; },
                .uuid = {},
                .launcher = launcher,
            },
            memory.store, router, appearance);
        layout->addWidget(new app::CustomActionsPage(router, appearance, card));
        host->resize(600, 760);
        host->show();
        // Focus checks need an active window; without one `hasFocus` stays false.
        QApplication::setActiveWindow(host.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *card;
    }

    template <class Widget = QWidget>
    Widget* child(const char* name) const {
        // Null when no widget below the card has this name and type.
        return card->findChild<Widget*>(name);
    }
    QPlainTextEdit& request() const { return *child<QPlainTextEdit>("BuilderRequest"); }

    /// Lets the worker answer and the answer land.
    void answer() {
        // The order matters: the worker's outcome comes back through the main queue, and the event
        // loop then delivers it to the card.
        launcher->runAll();
        QCoreApplication::processEvents();
    }
    /// Types `text` into the request and generates with Ctrl+Return; the answer lands.
    void generate(const std::string& text) {
        request().setFocus();
        // Adds to what the field holds. Adding an action empties it, so the next description
        // starts from nothing.
        QTest::keyClicks(&request(), QString::fromStdString(text));
        QTest::keyClick(&request(), Qt::Key_Return, Qt::ControlModifier);
        answer();
    }
    /// Waits until no view of the card is still fading in.
    void settle() {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto panels = card->findChildren<QWidget*>();
                // A view carries a graphics effect while it fades and loses it at the end, so none
                // left means the card is still.
                return std::none_of(panels.begin(), panels.end(), [](QWidget* w) { return w->graphicsEffect() != nullptr; });
            },
            builderWaitLimit));
    }
    void picture(const std::string& name) {
        settle();
        QCoreApplication::processEvents();
        // The scheme ends the name, so that light and dark pictures do not overwrite each other.
        EXPECT_TRUE(bartest::saveArtifact(host->grab().toImage(), name + "-" + std::string(toRaw(scheme))));
    }

    app::DesktopAppearance& appearance = kittest::kitAppearance();
    // Names the pictures; the colours change through `appearance`, so a test sets both.
    app::QuorinAppearance scheme = app::QuorinAppearance::light;
    preferencestest::MemoryStore memory;
    app::AIServiceManager manager{memory.store};
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    app::SettingsRouter router;
    std::vector<core::CustomAction> saved;
    std::unique_ptr<QWidget> host;
    // Not owned here; it dies with `host`.
    app::AICustomActionBuilderCard* card = nullptr;

private:
    std::shared_ptr<core::MainQueue::Backend> previous_;
};

TEST_F(AICustomActionBuilderViewTest, CtrlReturnGeneratesAndReturnIsANewLineInTheRequest) {
    showCard();
    request().setFocus();
    QTest::keyClicks(&request(), "Shout");
    QTest::keyClick(&request(), Qt::Key_Return);
    QTest::keyClicks(&request(), "it");
    EXPECT_EQ(request().toPlainText(), "Shout\nit");
    EXPECT_EQ(card->builder().phase(), Builder::Phase{Builder::Idle{}});
    // Nothing waits for the worker: plain Return made no request.
    EXPECT_EQ(launcher->pending(), 0u);

    model->answers.push_back(kJavaScriptAnswer);
    QTest::keyClick(&request(), Qt::Key_Return, Qt::ControlModifier);
    // The worker has not run yet, so the phase stays at generating and holds the text with its
    // line break.
    EXPECT_EQ(card->builder().phase(), Builder::Phase{Builder::Generating{"Shout\nit"}});
    EXPECT_TRUE(child("BuilderGenerating")->isVisible());
    answer();
    EXPECT_EQ(card->builder().phase(), Builder::Phase{Builder::Reviewing{}});
    EXPECT_TRUE(child("BuilderReview")->isVisible());
    EXPECT_TRUE(child<QLineEdit>("BuilderTitle")->hasFocus()) << "the keyboard follows into the review";
}

TEST_F(AICustomActionBuilderViewTest, TheReviewShowsTheWholeCodeAndOnlyTheClickOnAddActionAddsIt) {
    showCard();
    model->answers.push_back(kJavaScriptAnswer);
    ASSERT_NO_FATAL_FAILURE(generate("Shout"));
    auto* code = child<app::ScriptCodeEditor>("BuilderCode");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->toPlainText().count('\n'), 5) << "all six lines, not the first three";
    EXPECT_TRUE(code->isReadOnly());

    // Return in the title, in the code and on the card adds nothing.
    auto* title = child<QLineEdit>("BuilderTitle");
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Return);
    QTest::keyClick(title, Qt::Key_Enter);
    QTest::keyClick(code, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(card->builder().phase(), Builder::Phase{Builder::Reviewing{}});

    // Edited code with a syntax slip is marked at its line; Add takes what is in the editor.
    QTest::mouseClick(child<QAbstractButton>("BuilderEditCode"), Qt::LeftButton);
    // The first click opens the code for editing, the second ends it, and the issue is looked for
    // after that.
    EXPECT_FALSE(code->isReadOnly());
    code->setPlainText("function action(text) {\n  return text.toUpperCase();\n  return +;\n}");
    QTest::mouseClick(child<QAbstractButton>("BuilderEditCode"), Qt::LeftButton);
    // "return +;" is the third line, where the fake check reports its issue.
    EXPECT_EQ(code->errorLine(), 3);
    EXPECT_TRUE(child<QLabel>("BuilderSyntaxIssue")->isVisible());
    title->selectAll();
    QTest::keyClicks(title, "Loud");
    QTest::mouseClick(child<QAbstractButton>("Delivery:copy"), Qt::LeftButton);
    // A second click on the chosen chip must not clear it, or no delivery would be chosen.
    QTest::mouseClick(child<QAbstractButton>("Delivery:copy"), Qt::LeftButton);
    EXPECT_TRUE(child<QAbstractButton>("Delivery:copy")->isChecked()) << "the chosen chip stays chosen";
    EXPECT_FALSE(child<QAbstractButton>("Delivery:replace")->isChecked());
    QTest::mouseClick(child<QAbstractButton>("BuilderAdd"), Qt::LeftButton);
    // The marked slip does not keep the action from being added; what is saved is the edited code
    // with the slip in it.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].title(), "Loud");
    EXPECT_EQ(saved[0].type(),
              core::CustomActionType::javaScript("function action(text) {\n  return text.toUpperCase();\n  return +;\n}", false,
                                                 false));
    EXPECT_TRUE(child("ActionAdded")->isVisible());
    EXPECT_EQ(request().toPlainText(), "");
}

TEST_F(AICustomActionBuilderViewTest, AShellScriptIsAddedOnlyAfterTheQuestionIsAnswered) {
    showCard();
    model->answers.push_back(kShellAnswer);
    ASSERT_NO_FATAL_FAILURE(generate("List my files"));
    auto* question = child("BuilderShellConfirmation");
    EXPECT_FALSE(question->isVisible());
    auto* add = child<QAbstractButton>("BuilderAdd");
    add->setFocus();
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(question->isVisible());
    EXPECT_TRUE(child<QLabel>("BuilderShellWarning")->text().contains("shell script written by an AI model"));
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(child<QAbstractButton>("BuilderShellCancel")->hasFocus()) << "the keyboard lands on the safe answer";
    QTest::keyClick(child<QAbstractButton>("BuilderShellCancel"), Qt::Key_Return);
    EXPECT_TRUE(saved.empty()) << "Return answers nothing";

    QTest::mouseClick(child<QAbstractButton>("BuilderShellCancel"), Qt::LeftButton);
    EXPECT_FALSE(question->isVisible());
    EXPECT_TRUE(saved.empty());
    // Cancel gives up this attempt and keeps the review, so Add can be clicked again.
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(child<QAbstractButton>("BuilderShellConfirm"), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1u);
    // The JSON's escaped quotes arrive as plain ones in the stored script.
    EXPECT_EQ(saved[0].type(), core::CustomActionType::shellScript("ls -la \"$HOME\"", false));
}

TEST_F(AICustomActionBuilderViewTest, WithAIOffTheCardLeadsToTheAIPageOnce) {
    // Set before the card is built, so it opens in the AI-off view.
    manager.setAIEnabled(false);
    showCard();
    EXPECT_FALSE(request().isVisible());
    router.select(app::SettingsPage::customActions());
    QTest::mouseClick(child<QAbstractButton>("EnableAISettings"), Qt::LeftButton);
    EXPECT_EQ(router.path().get(), (app::SettingsPath{app::SettingsPage::customActions(), app::SettingsPage::ai()}));
    // Now the AI page lies below Custom Actions in the path, so the button goes back to it: {ai,
    // customActions} becomes {ai}.
    router.show({app::SettingsPage::ai(), app::SettingsPage::customActions()}, false);
    QTest::mouseClick(child<QAbstractButton>("EnableAISettings"), Qt::LeftButton);
    EXPECT_EQ(router.path().get(), (app::SettingsPath{app::SettingsPage::ai()})) << "cut back, not a second AI page";
}

TEST_F(AICustomActionBuilderViewTest, EveryViewOfTheCardInLightAndDark) {
    for (const auto each : {app::QuorinAppearance::light, app::QuorinAppearance::dark}) {
        scheme = each;
        appearance.apply(scheme);
        manager.setAIEnabled(true);
        showCard();
        request().setFocus();
        QTest::keyClicks(&request(), "Turn the selection into shouting");
        picture("ai-builder-idle");

        // Assigned, not appended, so no leftover answer can come first.
        model->answers = {kJavaScriptAnswer};
        QTest::keyClick(&request(), Qt::Key_Return, Qt::ControlModifier);
        picture("ai-builder-generating");
        answer();
        picture("ai-builder-result");
        QTest::mouseClick(child<QAbstractButton>("BuilderAdd"), Qt::LeftButton);
        ASSERT_TRUE(child("ActionAdded")->isVisible());
        picture("ai-builder-added");

        model->answers = {kShellAnswer};
        ASSERT_NO_FATAL_FAILURE(generate("List my files"));
        QTest::mouseClick(child<QAbstractButton>("BuilderAdd"), Qt::LeftButton);
        picture("ai-builder-shell-question");

        QTest::mouseClick(child<QAbstractButton>("BuilderShellCancel"), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>("BuilderDiscard"), Qt::LeftButton);
        // The queue is empty by now, so this request fails with the 503 from the scripted model
        // and leads to the error view.
        QTest::keyClick(&request(), Qt::Key_Return, Qt::ControlModifier);
        answer();
        ASSERT_TRUE(std::holds_alternative<Builder::Failed>(card->builder().phase()));
        picture("ai-builder-error");

        QTest::mouseClick(child<QAbstractButton>("BuilderDismiss"), Qt::LeftButton);
        manager.setAIEnabled(false);
        // The card follows the setting while it is on screen, perhaps only after events have run,
        // hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return child("EnableAISettings")->isVisible(); }, builderWaitLimit));
        picture("ai-builder-ai-off");
    }
}

}  // namespace
