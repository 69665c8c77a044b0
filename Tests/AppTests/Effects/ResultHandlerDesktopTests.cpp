// The result handler against a private X server with openbox: the real clipboard, XTest keys and
// the selection library's paste, into the clipboard fixture's window and the Qt fixture's text
// field; a copied image as the clipboard offers it to another client; and a desktop entry
// launched through GIO.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/SelectionReplacer.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "QuorinAction/Platform/Linux/Keyring/GioAppLauncher.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageConverter.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/keysym.h>

namespace app {
namespace {

namespace fs = std::filesystem;
namespace result = core::result;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

// The log is reopened and read from the start on each call, so this can be polled while another
// process is still writing to it. A file that does not exist yet reads as having no lines and
// gives false. Lines are compared whole, so a longer line that contains the text does not count.
bool hasLine(const fs::path& log, const std::string& line) {
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) {
        if (l == line) return true;
    }
    return false;
}

class ResultHandlerDesktop : public ::testing::Test {
protected:
    // The order matters: the display must be up before anything connects to it, and the clipboard
    // must have an owner before a test can check that its text comes back.
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        folder = testsupport::home() / "effects";
        fs::create_directories(folder);
        // The user's clipboard, owned by another client.
        std::ofstream(folder / "user.txt") << userText;
        session.spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", (folder / "owner.log").string(), "--serve",
                       "UTF8_STRING=" + (folder / "user.txt").string()});
        // Without this wait a paste could start before the other client owns the clipboard, and
        // there would be no user text to restore.
        ASSERT_TRUE(DesktopSession::waitFor([&] { return hasLine(folder / "owner.log", "ready"); }));
        clipboard = X11Clipboard::open();
        reader = X11Clipboard::open();
        // The test keeps its own share of the poster, because the text field test also posts keys
        // directly.
        poster = std::shared_ptr<XTestKeyPoster>(XTestKeyPoster::create());
        ASSERT_TRUE(poster);
        // Designated initializers must follow the order in which Ports declares its members, so a
        // new port has to be added at its declared place.
        handler = std::make_unique<DefaultActionResultHandler>(DefaultActionResultHandler::Ports{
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
            .pngData = &QtImageConverter::pngData,
            .clock = nullptr,
            .temporaryDirectory = testsupport::home() / "run" / "velloq",
        });
    }

    // Reads through the second X11Clipboard object, which the handler is never given, so the text
    // is what the selection really offers and not the handler's own state.
    std::optional<std::string> userClipboardText() { return gleaner::PasteboardTypes::text(*reader); }

    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    DesktopSession session{{.windowManager = true}};
    const std::string userText = "the user's own clipboard \u2713";
    fs::path folder;
    std::shared_ptr<X11Clipboard> clipboard;
    std::shared_ptr<X11Clipboard> reader;
    std::shared_ptr<XTestKeyPoster> poster;
    // Declared last and so destroyed first, while the settings, the session and the ports it was
    // built with still exist.
    std::unique_ptr<DefaultActionResultHandler> handler;
};

TEST_F(ResultHandlerDesktop, PastesReplaceTheSelectionOfTheTextWindowAndTheClipboardComesBack) {
    const fs::path log = folder / "target.log";
    const pid_t target = session.spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", log.string(), "--window"});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return hasLine(log, "ready"); }));
    // XTest keys go to whichever window has the focus, so the target is activated before the first
    // paste.
    ASSERT_TRUE(X11WindowActivator::activate(target, 5.0));
    const core::RunningApplication source{target, std::string("clipboard-fixture"), std::nullopt, 0};

    handler->handle(result::Paste{"replacement text"}, source);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return hasLine(log, "pasted:replacement text"); }));
    // This check does not poll: once handle has returned and the paste is logged, the user's text
    // must already be back.
    EXPECT_EQ(userClipboardText(), userText);

    // Two pastes 300 ms apart: each one pastes its own text and the user's clipboard is back.
    std::thread first([&] { handler->handle(result::Paste{"first of two"}, source); });
    std::this_thread::sleep_for(300ms);
    handler->handle(result::PasteContent{{.plainText = "second of two"}}, source);
    // Joined before the checks, so both handle calls have returned when the clipboard is compared.
    // The thread also captures locals by reference and must end before they do.
    first.join();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return hasLine(log, "pasted:first of two"); }, 3s));
    // The streamed lambda runs only when the expectation fails, and then puts the whole log into
    // the failure message.
    EXPECT_TRUE(DesktopSession::waitFor([&] { return hasLine(log, "pasted:second of two"); }, 3s)) << [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(userClipboardText(), userText);
}

TEST_F(ResultHandlerDesktop, APasteReplacesTheSelectedWordOfAQtTextField) {
    // The variable turns off leak checking in the spawned process when it is built with
    // AddressSanitizer.
    const pid_t target = session.spawn({VELLOQ_QT_FIXTURE}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(target, 0);
    // This fixture writes no log to wait for, so the activation itself is retried, for up to 20 s,
    // until its window can be activated.
    ASSERT_TRUE(DesktopSession::waitFor([&] { return X11WindowActivator::activate(target, 1.0); }, 20s));
    handler->handle(result::Paste{"pasted"}, core::RunningApplication{target, std::string("org.velloq.QtFixture"),
                                                                       std::nullopt, 0});
    EXPECT_EQ(userClipboardText(), userText);

    // The field's whole text, copied by the field itself.
    poster->postKey(XK_a, gleaner::SelectionReplacer::controlMask);
    poster->postKey(XK_c, gleaner::SelectionReplacer::controlMask);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return userClipboardText() == "alpha pasted omega"; }))
        << userClipboardText().value_or("(no text)");
}

TEST_F(ResultHandlerDesktop, ACopiedImageIsOfferedAsAFileAndAsPNG) {
    const fs::path image = folder / "picture.png";
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(QColor(200, 40, 40));
    ASSERT_TRUE(pixels.save(QString::fromStdString(image.string()), "PNG"));
    handler->handle(result::CopyFile{image}, std::nullopt);

    std::string output;
    // xclip is a separate process, so the offer is read as any other X client would see it.
    ASSERT_EQ(session.run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, &output), 0);
    std::vector<std::string> offered;
    for (const auto& line : core::text::split(output, '\n')) {
        if (!line.empty() && !gleaner::PasteboardTypes::isMetaTarget(line)) offered.push_back(line);
    }
    // Sorted because the order in which the targets are listed is not part of the check.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"image/png", "text/uri-list", "x-special/gnome-copied-files"}));
    std::string png;
    ASSERT_EQ(session.run({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}, &png), 0);
    // The escape ends before P, which is no hexadecimal digit, so four bytes are compared: 0x89,
    // P, N and G, the start of the PNG signature.
    EXPECT_TRUE(png.starts_with("\x89PNG"));
    std::string uris;
    session.run({"xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"}, &uris);
    // Lines of text/uri-list end in CRLF, the last one included.
    EXPECT_EQ(uris, core::URL::fileURL(image).string() + "\r\n");
}

TEST_F(ResultHandlerDesktop, ADesktopEntryGetsTheURLAsOneArgument) {
    // A fixture application that writes how many arguments it got, then each on a line.
    const fs::path script = folder / "record-arguments";
    const fs::path out = folder / "arguments.txt";
    // The script writes to another name and then renames the file, so as soon as arguments.txt
    // exists it is complete.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (folder / "partial").string()
                          << "'\nmv '" << (folder / "partial").string() << "' '" << out.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const fs::path applications = testsupport::home() / ".local" / "share" / "applications";
    fs::create_directories(applications);
    std::ofstream(applications / "org.velloq.ArgumentProbe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Argument probe\nExec=" << script.string() << " %u\n";

    // A shell would act on the &, the ; and the $( ), so the URL arrives whole and as a single
    // argument only if none interprets it.
    const auto url = core::URL::parse("https://example.org/search?q=two%20words&x=%22quoted%22;$(touch%20pwned)");
    ASSERT_TRUE(url);
    EXPECT_FALSE(GioAppLauncher::launch(*url, "org.velloq.NoSuchEntry"));
    // Seen from the applications folder this path leads to the entry just written, so the refusal
    // is about the form of the identifier and not about a missing file.
    EXPECT_FALSE(GioAppLauncher::launch(*url, "../applications/org.velloq.ArgumentProbe"));
    ASSERT_TRUE(GioAppLauncher::launch(*url, "org.velloq.ArgumentProbe"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return fs::exists(out); }));
    std::ifstream in(out);
    std::string count, argument;
    // The shell's printf reuses its format for every value, so the first line is the argument
    // count and the second is the first argument.
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, url->string());
}

}  // namespace
}  // namespace app
