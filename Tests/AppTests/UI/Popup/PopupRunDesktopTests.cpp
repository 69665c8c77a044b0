// Actions run through the popup controller with the real result handler, against a private X
// server with openbox: the real clipboard, XTest keys and the selection library's paste into
// the Qt fixture's text field. The popup's panels are stand-ins; the effects are real.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "AppTests/UI/Popup/Support/PopupFakes.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/SelectionReplacer.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/keysym.h>

namespace app {
namespace {

namespace fs = std::filesystem;
namespace result = core::result;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

// Reads the log from the start on each call, so it can be polled while another process is still
// appending to it. A file that does not exist yet gives no lines and so false. The match is on the
// whole line: "ready" is not found in "ready now".
bool hasLine(const fs::path& log, const std::string& line) {
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) {
        if (l == line) return true;
    }
    return false;
}

// Hands back the result it was built with, whatever the context, so a test picks exactly what the
// result handler receives. The id doubles as the title.
class ReturningAction final : public core::Action {
public:
    ReturningAction(std::string id, core::ActionResult result) : id_(std::move(id)), result_(std::move(result)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return result_; }

private:
    std::string id_;
    core::ActionResult result_;
};

// The members are built in declaration order and destroyed in reverse, which keeps the controller,
// the clipboards and the key poster from outliving the session and the main queue.
class PopupRunDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // members without checking them again.
        ASSERT_TRUE(session.ready()) << session.error();
        folder = testsupport::home() / "runs";
        fs::create_directories(folder);
        // The user's clipboard, owned by another client.
        std::ofstream(folder / "user.txt") << userText;
        // The temporary stream above closes at the end of its own statement, so the text is fully
        // written before the owner process is told to serve it.
        session.spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", (folder / "owner.log").string(), "--serve",
                       "UTF8_STRING=" + (folder / "user.txt").string()});
        // The tests compare against the user's clipboard, so nothing goes on until its owner has
        // logged that it is ready.
        ASSERT_TRUE(DesktopSession::waitFor([&] { return hasLine(folder / "owner.log", "ready"); }));
        clipboard = X11Clipboard::open();
        // A second clipboard object for the assertions, so that they do not read through the one
        // the handler writes with.
        reader = X11Clipboard::open();
        poster = std::shared_ptr<XTestKeyPoster>(XTestKeyPoster::create());
        ASSERT_TRUE(poster);
        // Only the ports that these copy and paste runs need are filled; the others stay empty or
        // null.
        auto handler = std::make_shared<DefaultActionResultHandler>(DefaultActionResultHandler::Ports{
            .settings = settings,
            .clipboard = clipboard,
            .keyPoster = poster,
            .replace = {},
            .activate = [](const core::RunningApplication& application) {
                return X11WindowActivator::activate(application, 1.0);
            },
            .frontmost = {},
            .urlOpener = nullptr,
            .launchApplication = {},
            .postNotification = {},
            .dictionaryLookup = {},
            .pngData = {},
            .clock = nullptr,
            .temporaryDirectory = testsupport::home() / "run" / "velloq",
        });
        // The toast and focus fakes are kept as members because the tests read or set them after
        // the controller has been built.
        auto journal = popuptest::makeJournal();
        toast = std::make_shared<popuptest::FakeToast>(journal);
        focus = std::make_shared<popuptest::FakeFocus>(journal);
        controller = std::make_shared<PopupWindowController>(PopupWindowController::Collaborators{
            .settings = settings,
            .ai = ai,
            .clock = clock,
            .makePanel = [journal] { return std::make_unique<popuptest::FakePanel>(journal); },
            .barView = std::make_shared<popuptest::FakeBarView>(journal),
            .screens = std::make_shared<popuptest::FakeScreens>(),
            .focus = focus,
            .actions = std::make_shared<popuptest::FakeActionSource>(),
            .paletteRows = std::make_shared<popuptest::FakePaletteRows>(journal),
            .toast = toast,
            .pasteProbe = std::make_shared<popuptest::FakePasteProbe>(),
            .runs = {.resultHandler = handler, .activeApplication = [this] { return focus->front; }},
        });
    }

    /// Runs the main queue until `condition` holds or the time is up.
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
        // Work posted to the main queue runs only when it is drained, so each poll drains first
        // and then tests the condition. A plain waitFor would leave a run that depends on the
        // queue standing still. Returns false when the limit passes.
        return DesktopSession::waitFor(
            [&] {
                mainQueue.drain();
                return condition();
            },
            limit);
    }

    // Plays a user's click: the source becomes the front application, the popup is shown for a
    // selection from it, and the action runs with the context the controller made.
    void click(const core::RunningApplication& source, const core::ActionPtr& action) {
        // Set before the run, because the controller's activeApplication port reads this field.
        focus->front = source;
        core::SelectionContext selection;
        selection.text = "selected";
        selection.sourceApp.bundleIdentifier = source.bundleIdentifier;
        selection.sourceProcessIdentifier = source.processIdentifier;
        selection.cursorPosition = {400, 300};
        controller->show(selection, true);
        // The context is dereferenced unchecked, so show has to come first and must have left one.
        controller->runAction(action, *controller->currentActionContext(), false);
    }

    std::optional<std::string> clipboardText() { return gleaner::PasteboardTypes::text(*reader); }

    // Declared first and so destroyed last: members that may still post to the queue go before it.
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    AIServiceManager ai{settings};
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    // Declared ahead of the clipboards and the key poster, so they are released while the X server
    // is still there.
    DesktopSession session{{.windowManager = true}};
    const std::string userText = "the user's own clipboard";
    fs::path folder;
    std::shared_ptr<X11Clipboard> clipboard;
    std::shared_ptr<X11Clipboard> reader;
    std::shared_ptr<XTestKeyPoster> poster;
    std::shared_ptr<popuptest::FakeToast> toast;
    std::shared_ptr<popuptest::FakeFocus> focus;
    std::shared_ptr<PopupWindowController> controller;
};

TEST_F(PopupRunDesktop, CopyPutsTheWordOnTheClipboardAndSaysSo) {
    // No process is started for this source; 4242 is just a number, as the copy is checked on the
    // clipboard and not in a window.
    click({4242, std::string("org.example.Editor"), std::nullopt, 0},
          std::make_shared<ReturningAction>("builtin.copy", result::Copy{"word"}));
    // Fatal on a timeout, because front() below needs at least one toast.
    ASSERT_TRUE(runUntil([&] { return !toast->shown.empty(); })) << "no toast";
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(toast->shown.front().message, "Copied");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return clipboardText() == "word"; })) << clipboardText().value_or("(none)");
}

TEST_F(PopupRunDesktop, APasteReplacesTheQtFieldsSelectionAndTheUsersClipboardComesBack) {
    // The option turns off leak detection in the child process alone, and matters only if the
    // fixture is built with AddressSanitizer.
    const pid_t target = session.spawn({VELLOQ_QT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(target, 0);
    // Retried for up to 20 seconds, since the new process needs time before it has a window to
    // activate.
    ASSERT_TRUE(DesktopSession::waitFor([&] { return X11WindowActivator::activate(target, 1.0); }, 20s));
    // The real process id goes into the selection and the front application, so the run is aimed
    // at the fixture's window.
    click({target, std::string("org.velloq.QtFixture"), std::nullopt, 0},
          std::make_shared<ReturningAction>("builtin.transform", result::Paste{"UPPER"}));
    // Waits for the run itself to end, since a paste that succeeds shows no toast to wait for.
    ASSERT_TRUE(runUntil([&] { return controller->runner().runsInFlight().empty(); })) << "the run never ended";
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(toast->shown.empty()) << toast->shown.front().message;
    // Checked once without polling: the user's text has to be back by the time the run counts as
    // ended. It must also come before the copy below, which takes the clipboard over.
    EXPECT_EQ(clipboardText(), userText);

    // The field's whole text, copied by the field itself.
    poster->postKey(XK_a, gleaner::SelectionReplacer::controlMask);
    poster->postKey(XK_c, gleaner::SelectionReplacer::controlMask);
    // The field answers the keys in its own process, so the result is polled. The words on both
    // sides of UPPER show that only the selected part was replaced.
    EXPECT_TRUE(DesktopSession::waitFor([&] { return clipboardText() == "alpha UPPER omega"; }))
        << clipboardText().value_or("(no text)");
}

}  // namespace
}  // namespace app
