// The clipboard backend, the copy engine and the selection replacer against a real X server, a
// fixture client that owns the user's clipboard (text, HTML and a PNG served in INCR pieces), a
// fixture window that copies and pastes like an editor, and, where installed, a real clipboard
// manager. Keys are posted with XTest.
//
// VELLOQ_CLIPBOARD_COPIES sets how many synthetic copies the round-trip test makes (20 by default).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

#include "Gleaner/AppMatching.hpp"
#include "Gleaner/GleanerError.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/PasteboardCopyEngine.hpp"
#include "Gleaner/PasteboardPayloadWriter.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/SelectionReplacer.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowActivator.hpp"
#include "QuorinAction/Selection/ClipboardTextReader.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"

// Last: Xlib's macros (None, True, Status, ...) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace app {
namespace {

namespace fs = std::filesystem;
using gleaner::PasteboardItem;
using testsupport::DesktopSession;

bool hasLine(const fs::path& log, const std::string& line) {
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) {
        if (l == line) return true;
    }
    return false;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Posts one chord through XTest: the modifiers of an X11 mask, then the key.
class KeyPresser {
public:
    KeyPresser() : display_(XOpenDisplay(nullptr)) {}
    ~KeyPresser() {
        if (display_) XCloseDisplay(display_);
    }
    void press(unsigned long keysym, unsigned int modifiers) {
        std::vector<KeyCode> held;
        if (modifiers & ControlMask) held.push_back(XKeysymToKeycode(display_, XK_Control_L));
        if (modifiers & ShiftMask) held.push_back(XKeysymToKeycode(display_, XK_Shift_L));
        if (modifiers & Mod1Mask) held.push_back(XKeysymToKeycode(display_, XK_Alt_L));
        for (const auto code : held) XTestFakeKeyEvent(display_, code, True, 0);
        const KeyCode key = XKeysymToKeycode(display_, keysym);
        XTestFakeKeyEvent(display_, key, True, 0);
        XTestFakeKeyEvent(display_, key, False, 0);
        for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, 0);
        XFlush(display_);
    }

private:
    Display* display_;
};

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        // Fresh for each test: a log left by an earlier test in this process would read as ready.
        folder = testsupport::home() / "clipboard";
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The user's clipboard: text, HTML and an image larger than one transfer piece.
        std::mt19937 random(22);
        std::string png = "\x89PNG\r\n\x1a\n";
        while (png.size() < 300 * 1024) png.push_back(static_cast<char>(random()));
        user = {{"UTF8_STRING", "user text \u2713 \u00FCn\u00EFcode"},
                {"text/html", "<p>user <b>html</b></p>"},
                {"image/png", png}};
        std::vector<std::string> argv{VELLOQ_CLIPBOARD_FIXTURE, "--log", (folder / "owner.log").string()};
        for (const auto& [type, data] : user) {
            const auto file = folder / (std::to_string(argv.size()) + ".bin");
            std::ofstream(file, std::ios::binary) << data;
            argv.push_back("--serve");
            argv.push_back(type + "=" + file.string());
        }
        ownerPid = session.spawn(argv);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return hasLine(folder / "owner.log", "ready"); }));
        clipboard = X11Clipboard::open();
        reader = X11Clipboard::open();
    }

    pid_t startTarget(std::vector<std::string> options = {}) {
        const auto log = folder / "target.log";
        fs::remove(log);
        std::vector<std::string> argv{VELLOQ_CLIPBOARD_FIXTURE, "--log", log.string(), "--window"};
        argv.insert(argv.end(), options.begin(), options.end());
        const pid_t pid = session.spawn(argv);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return hasLine(log, "ready"); }));
        EXPECT_TRUE(X11WindowActivator::activate(pid, 5.0));
        return pid;
    }

    bool targetLogged(const std::string& line) { return hasLine(folder / "target.log", line); }

    struct Client {
        pid_t pid = -1;
        unsigned long window = 0;
        fs::path log;
    };

    /// Starts a fixture client under the process name `name` and reads back its window's id.
    Client startClient(const std::string& name, std::vector<std::string> options) {
        Client client{-1, 0, folder / (name + std::to_string(++clients) + ".log")};
        std::vector<std::string> argv{VELLOQ_CLIPBOARD_FIXTURE, "--log", client.log.string(), "--name", name};
        argv.insert(argv.end(), options.begin(), options.end());
        client.pid = session.spawn(argv);
        EXPECT_TRUE(DesktopSession::waitFor([&] { return hasLine(client.log, "ready"); }));
        std::ifstream in(client.log);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("window ")) client.window = std::stoul(line.substr(7));
        }
        return client;
    }

    /// Ends `client` and waits until the server has let its window go, so that its ids are free
    /// for the next client. `probe` is a connection opened before the client started.
    void quit(const Client& client, Display* probe) {
        session.stop(client.pid);
        EXPECT_TRUE(DesktopSession::waitFor([&] {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(probe, DefaultRootWindow(probe), &root, &parent, &children, &count)) return false;
            const bool present = std::find(children, children + count, client.window) != children + count;
            if (children) XFree(children);
            return !present;
        }));
    }

    /// Whether an independent client reads the user's clipboard back byte for byte: every
    /// representation the owner served, and nothing else besides the marker types.
    ::testing::AssertionResult userClipboardIntact() {
        // Each type must come within the reader's one-second limit, which a loaded machine can
        // make the owner miss: a read that came back incomplete is made again.
        gleaner::ClipboardContents contents;
        DesktopSession::waitFor([&] {
            contents = reader->contents();
            return contents.complete;
        });
        if (!contents.complete || contents.items.size() != 1) return ::testing::AssertionFailure() << "unreadable";
        const PasteboardItem& item = contents.items.front();
        std::size_t content = 0;
        for (const auto& representation : item.representations) {
            if (!gleaner::PasteboardTypes::isMarker(representation.type)) ++content;
        }
        if (content != user.size()) return ::testing::AssertionFailure() << content << " types";
        for (const auto& [type, data] : user) {
            const auto* found = item.find(type);
            if (!found) return ::testing::AssertionFailure() << type << " missing";
            if (found->data != data) return ::testing::AssertionFailure() << type << " altered";
        }
        return ::testing::AssertionSuccess();
    }

    /// `beforeKeys` runs just before the paste chord is posted.
    gleaner::SelectionReplacer replacer(std::function<void()> beforeKeys = {}) {
        return gleaner::SelectionReplacer(
            gleaner::SelectionConfiguration{}, clipboard, [](const gleaner::RunningApplication&) { return nullptr; },
            {},
            [this, beforeKeys](std::uint32_t keysym, std::uint32_t modifiers) {
                if (beforeKeys) beforeKeys();
                keys.press(keysym, modifiers);
            },
            [](const gleaner::RunningApplication& app) { return X11WindowActivator::activate(app.processIdentifier); },
            [] { return std::optional<gleaner::RunningApplication>(); },
            [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
    }

    std::optional<gleaner::SelectionResult> copy(double timeout = 2.0) {
        const gleaner::PasteboardCopyEngine engine(gleaner::SelectionConfiguration{});
        return engine.capture(*clipboard, timeout, std::nullopt, [this] { keys.press(XK_c, ControlMask); });
    }

    DesktopSession session{{.windowManager = true, .accessibility = false, .compositor = false}};
    fs::path folder;
    std::vector<std::pair<std::string, std::string>> user;
    pid_t ownerPid = -1;
    std::shared_ptr<X11Clipboard> clipboard;
    std::shared_ptr<X11Clipboard> reader;
    KeyPresser keys;
    int clients = 0;
};

TEST_F(X11ClipboardTest, SyntheticCopiesNeverLoseTheUserClipboard) {
    // With a clipboard manager watching, when Debian's headless one is installed.
    const bool withManager = std::system("command -v parcellite >/dev/null 2>&1") == 0;
    if (withManager) {
        ASSERT_GT(session.spawn({"parcellite", "-n"}), 0);
    }
    const pid_t target = startTarget({"--copy-text", "selected words"});
    ASSERT_GT(target, 0);
    ASSERT_TRUE(userClipboardIntact());

    const char* configured = std::getenv("VELLOQ_CLIPBOARD_COPIES");
    const int copies = configured ? std::atoi(configured) : 20;
    int lost = 0;
    int wrong = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 1; i <= copies; ++i) {
        const auto result = copy();
        const std::string expected = "selected words #" + std::to_string(i);
        if (!result || result->text != expected || result->html != "<b>" + expected + "</b>") ++wrong;
        if (!userClipboardIntact()) ++lost;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "clipboard round trip: " << copies << " copies, " << lost << " user clipboards lost or altered, "
              << wrong << " copies missed, " << seconds * 1000.0 / copies << " ms per copy and check"
              << (withManager ? ", with parcellite" : "") << "\n";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(wrong, 0);
}

TEST_F(X11ClipboardTest, AManagerTakingTheClipboardOverIsNoCopyOfTheUserText) {
    if (std::system("command -v parcellite >/dev/null 2>&1") != 0) GTEST_SKIP() << "no clipboard manager installed";
    ASSERT_GT(session.spawn({"parcellite", "-n"}), 0);
    // The target copies and quits at once: the manager takes the clipboard over, with the copied
    // text when it fetched it in time, else with an earlier entry of its history.
    startTarget({"--copy-text", "short lived", "--exit-after-copy-ms", "20"});
    const auto result = copy();
    if (result) {
        EXPECT_EQ(result->text, "short lived #1");
    }
    EXPECT_TRUE(userClipboardIntact());
}

TEST_F(X11ClipboardTest, ConcealedCopiesAreDiscarded) {
    std::vector<std::string> lines;
    gleaner::GleanerLogging::setLogger([&](const std::string& line) { lines.push_back(line); });
    startTarget({"--copy-text", "hunter2", "--concealed"});
    EXPECT_FALSE(copy());
    gleaner::GleanerLogging::setLogger({});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return targetLogged("copied 1"); }));
    EXPECT_TRUE(userClipboardIntact());
    for (const auto& line : lines) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(X11ClipboardTest, AnUnreadableUserClipboardIsNotCopiedOver) {
    startTarget();
    kill(ownerPid, SIGSTOP);  // the owner hangs: its clipboard cannot be saved
    EXPECT_FALSE(copy(0.3));
    kill(ownerPid, SIGCONT);
    EXPECT_FALSE(targetLogged("copied 1")) << "no copy chord was sent";
    EXPECT_TRUE(userClipboardIntact());
}

TEST_F(X11ClipboardTest, ASlowTargetPastesTheReplacementAndTheUserClipboardComesBack) {
    const pid_t target = startTarget({"--paste-delay-ms", "1000"});
    replacer().replace("replacement text", std::nullopt, std::nullopt, {},
                       gleaner::RunningApplication{target, std::string("clipboard-fixture"), std::nullopt}, false, true);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return targetLogged("pasted:replacement text"); }));
    EXPECT_TRUE(userClipboardIntact());
}

TEST_F(X11ClipboardTest, ATargetThatQuitGetsNoPaste) {
    const pid_t target = startTarget();
    session.stop(target);
    try {
        replacer().replace("replacement text", std::nullopt, std::nullopt, {},
                           gleaner::RunningApplication{target, std::string("clipboard-fixture"), std::nullopt}, false,
                           true);
        FAIL() << "expected the target to be unavailable";
    } catch (const core::Error& error) {
        EXPECT_EQ(error, gleaner::GleanerError::targetApplicationUnavailable());
    }
    EXPECT_TRUE(userClipboardIntact());
}

TEST_F(X11ClipboardTest, OnQuitTheClipboardManagerGetsWhatThisProcessOwns) {
    const auto log = folder / "manager.log";
    session.spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", log.string(), "--manager"});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return hasLine(log, "ready"); }));

    PasteboardItem secret;
    secret.set("UTF8_STRING", "hunter2");
    secret.set("x-kde-passwordManagerHint", "secret");
    clipboard->write({secret});
    EXPECT_FALSE(clipboard->handOverToManager(2.0)) << "concealed content is never handed on";

    PasteboardItem kept;
    kept.set("UTF8_STRING", "keep me");
    clipboard->write({kept});
    clipboard.reset();  // as on quit
    EXPECT_TRUE(hasLine(log, "saved:keep me"));
    EXPECT_FALSE(hasLine(log, "saved:hunter2"));
    EXPECT_EQ(gleaner::PasteboardTypes::text(*reader), "keep me");
}

// The X server gives a quitting client's ids to the next client: a clipboard manager started after
// a short-lived program may own the clipboard, or fetch it, through the very same window id.
TEST_F(X11ClipboardTest, AnOwnerIsIdentifiedAfreshWhenAManagerInheritsItsWindowId) {
    const std::unique_ptr<Display, int (*)(Display*)> probe(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(probe);
    const auto served = folder / "served.txt";
    std::ofstream(served) << "copied words";
    const Client shortLived = startClient("shortlived", {"--serve", "UTF8_STRING=" + served.string()});
    const auto before = clipboard->owner();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->processName, "shortlived");

    quit(shortLived, probe.get());
    const Client manager = startClient("parcellite", {"--serve", "UTF8_STRING=" + served.string()});
    ASSERT_EQ(manager.window, shortLived.window) << "the manager did not inherit the quitting owner's window id";
    const auto after = clipboard->owner();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->processIdentifier, manager.pid);
    EXPECT_EQ(after->processName, "parcellite");
    EXPECT_TRUE(gleaner::AppMatching::isClipboardManager(after->processName));
}

TEST_F(X11ClipboardTest, ARequestorIsIdentifiedAfreshWhenAManagerInheritsItsWindowId) {
    const std::unique_ptr<Display, int (*)(Display*)> probe(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(probe);
    PasteboardItem first;
    first.set("UTF8_STRING", "first");
    clipboard->write({first});
    const Client editor = startClient("editor", {"--paste-at-start"});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return hasLine(editor.log, "pasted:first"); }));
    // A fetch is counted once its answer is sent, which may be just after the editor logged it.
    EXPECT_TRUE(clipboard->waitForDelivery(clipboard->changeCount(), {"UTF8_STRING"}, 5.0))
        << "an application's fetch is a delivery";

    quit(editor, probe.get());
    PasteboardItem second;
    second.set("UTF8_STRING", "second");
    clipboard->write({second});
    const auto written = clipboard->changeCount();
    const Client manager = startClient("parcellite", {"--paste-at-start"});
    ASSERT_TRUE(DesktopSession::waitFor([&] { return hasLine(manager.log, "pasted:second"); }));
    ASSERT_EQ(manager.window, editor.window) << "the manager did not inherit the quitting requestor's window id";
    // Long enough for a wrongly counted fetch to be counted: it would be, right after its answer.
    EXPECT_FALSE(clipboard->waitForDelivery(written, {"UTF8_STRING"}, 1.0))
        << "a clipboard manager's fetch is no delivery to the paste target";
}

// A clipboard manager that takes the clipboard over after every write, as the common ones do:
// the paste reaches the target through the manager, and the user's clipboard is put back after
// it. The chord waits until the manager holds the replacement, so the target's fetch always goes
// to the manager; without a manager the fetch comes to us (the slow-target case above).
TEST_F(X11ClipboardTest, WithAManagerTakingEachWriteOverThePasteLandsAndTheUserTextComesBack) {
    const Client manager = startClient("parcellite", {"--take-over"});
    const pid_t target = startTarget();
    std::mutex linesMutex;
    std::vector<std::string> lines;
    gleaner::GleanerLogging::setLogger([&](const std::string& line) {
        const std::scoped_lock lock(linesMutex);
        lines.push_back(line);
    });
    bool managerHeldReplacement = false;
    replacer([&] {
        managerHeldReplacement =
            DesktopSession::waitFor([&] { return hasLine(manager.log, "took:replacement text"); });
    }).replace("replacement text", std::nullopt, std::nullopt, {},
               gleaner::RunningApplication{target, std::string("clipboard-fixture"), std::nullopt}, false, true);
    gleaner::GleanerLogging::setLogger({});
    ASSERT_TRUE(managerHeldReplacement);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return targetLogged("pasted:replacement text"); }))
        << "target:\n" << readAll(folder / "target.log") << "manager:\n" << readAll(manager.log);
    {
        const std::scoped_lock lock(linesMutex);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "SelectionReplacer: restored original pasteboard contents"),
                  lines.end())
            << "the manager's copy of the replacement is no change by the user";
    }
    // The manager takes the restored clipboard over too, keeping its text (the other types are
    // the manager's to drop, as a real one does).
    const std::string userText = user.front().second;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return hasLine(manager.log, "took:" + userText); }));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return gleaner::PasteboardTypes::text(*reader) == userText; }));
    EXPECT_FALSE(hasLine(folder / "target.log", "pasted:" + userText)) << "one paste, of the replacement";
}

TEST_F(X11ClipboardTest, WritesAreCountedAndServedWhole) {
    const auto before = clipboard->changeCount();
    PasteboardItem item;
    item.representations.push_back({"UTF8_STRING", "written", {}, 8});
    item.representations.push_back({"application/x-counts", std::string("\x01\0\0\0\x02\0\0\0", 8), "INTEGER", 32});
    clipboard->write({item});
    EXPECT_GT(clipboard->changeCount(), before) << "a write counts its own change before it returns";
    ASSERT_TRUE(clipboard->owner() && clipboard->owner()->isSelf);
    const auto read = reader->contents();
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items.front(), item) << "types, bytes, property types and formats come back unchanged";
    const auto owner = reader->owner();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->processIdentifier, getpid());

    // Another client taking the clipboard wakes a waiter.
    const auto count = clipboard->changeCount();
    std::ofstream(folder / "other.txt") << "other";
    session.spawn({VELLOQ_CLIPBOARD_FIXTURE, "--log", (folder / "other.log").string(), "--serve",
                   "UTF8_STRING=" + (folder / "other.txt").string()});
    EXPECT_TRUE(clipboard->waitForChange(count, 10.0));
    EXPECT_EQ(gleaner::PasteboardTypes::text(*clipboard), "other");
}

TEST_F(X11ClipboardTest, AnOwnerReferenceIsNeitherFetchedNorKept) {
    const std::string reference = "application/x-libreoffice-internal-id-4242";
    std::ofstream(folder / "text.txt") << "cells";
    std::ofstream(folder / "reference.txt") << "a whole document";
    const Client office = startClient("soffice.bin", {"--serve", "UTF8_STRING=" + (folder / "text.txt").string(),
                                                      "--serve", reference + "=" + (folder / "reference.txt").string()});
    const auto offered = clipboard->types();
    ASSERT_NE(std::find(offered.begin(), offered.end(), reference), offered.end()) << "the owner offers its reference";

    const auto contents = reader->contents();
    ASSERT_TRUE(contents.complete);
    ASSERT_EQ(contents.items.size(), 1u);
    EXPECT_TRUE(contents.items.front().find("UTF8_STRING"));
    EXPECT_FALSE(contents.items.front().find(reference));
    EXPECT_TRUE(hasLine(office.log, "served:UTF8_STRING"));
    EXPECT_FALSE(hasLine(office.log, "served:" + reference)) << "the owner was asked for its reference";
}

TEST_F(X11ClipboardTest, TheHoldFallbackReadsTheOneClipboardAndHonoursThePasswordHint) {
    ClipboardTextReader fallback(reader);
    gleaner::PasteboardPayloadWriter::write(*clipboard, "plain words", "<b>plain</b> words", std::nullopt, {}, true);
    const auto written = fallback.plainText();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->text, "plain words");
    EXPECT_FALSE(written->isConcealed) << "this application's own transient markers are no secret";

    PasteboardItem secret;
    secret.set("UTF8_STRING", "hunter2");
    secret.set(std::string(gleaner::PasteboardTypes::passwordManagerHint), "secret");
    clipboard->write({secret});
    const auto concealed = fallback.plainText();
    ASSERT_TRUE(concealed);
    EXPECT_TRUE(concealed->isConcealed);

    PasteboardItem marked;
    marked.set("UTF8_STRING", "hunter3");
    marked.set(gleaner::PasteboardTypes::markerTypes()[2], {});  // another owner's concealed marker
    clipboard->write({marked});
    const auto markedRead = fallback.plainText();
    ASSERT_TRUE(markedRead);
    EXPECT_TRUE(markedRead->isConcealed);

    PasteboardItem image;
    image.set("image/png", "IMG");
    clipboard->write({image});
    EXPECT_FALSE(fallback.plainText()) << "no text offered";
}

}  // namespace
}  // namespace app
