// The result handler over test doubles: what each result does, in which order, and with which
// error; the paste target; pastes one at a time; program files refused; calendar files removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Core/Actions/ActionError.hpp"
#include "Core/Lifecycle/OutputCacheJanitor.hpp"
#include "Core/Log.hpp"
#include "Core/System/Files.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Gleaner/GleanerError.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/SelectionReplacer.hpp"
#include "GleanerTests/Support/FakeClipboard.hpp"
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"
#include "Support/ManualClock.hpp"
#include "Support/TestEnvironment.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace result = core::result;
using Handler = DefaultActionResultHandler;
using gleaner::testing::FakeClipboard;

/// Every effect the doubles saw, in order, as one line each.
class Effects {
public:
    // Tests that paste from two threads add lines concurrently, so each append takes the lock. The
    // order of lines is the order in which the doubles got hold of it.
    void add(std::string line) {
        const std::scoped_lock lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Hands out a copy made under the lock, so a test can compare or slice it while a paste on
    // another thread is still adding lines.
    std::vector<std::string> lines() const {
        const std::scoped_lock lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Writes a key as "keysym/modifiers", both decimal. The replacer built in SerialisedPasteTest
// formats its keys the same way, so the expectations of both fixtures read alike.
class KeyRecorder final : public gleaner::KeyboardEventPoster {
public:
    explicit KeyRecorder(Effects& effects) : effects_(effects) {}
    void postKey(std::uint32_t keysym, std::uint32_t modifiers) override {
        effects_.add("key " + std::to_string(keysym) + "/" + std::to_string(modifiers));
    }

private:
    Effects& effects_;
};

class OpenerRecorder final : public URLOpening {
public:
    // Both arguments are kept as references to fixture members. A test can therefore set `refusal`
    // after the handler is built and the next open sees it; the fixture has to outlive this
    // object.
    explicit OpenerRecorder(Effects& effects, const std::optional<core::Error>& refusal)
        : effects_(effects), refusal_(refusal) {}
    void open(const core::URL& url) override {
        // The line is added before the throw, so a refused open still counts as an attempt. The
        // tests of failing openers rely on that when they count lines.
        effects_.add("open " + url.string());
        if (refusal_) throw *refusal_;
    }

private:
    Effects& effects_;
    const std::optional<core::Error>& refusal_;
};

/// Records what lands on the clipboard as "clipboard <text>" lines.
class RecordingClipboard final : public gleaner::Clipboard {
public:
    // Shares the inner fake with the fixture. Tests read results from the fake directly, which
    // adds no line, while writes made through this wrapper are recorded.
    RecordingClipboard(Effects& effects, std::shared_ptr<FakeClipboard> inner) : effects_(effects), inner_(std::move(inner)) {}
    std::uint64_t changeCount() override { return inner_->changeCount(); }
    std::vector<std::string> types() override { return inner_->types(); }
    std::optional<std::string> data(std::string_view type) override { return inner_->data(type); }
    gleaner::ClipboardContents contents() override { return inner_->contents(); }
    // The text has to be taken before the items are moved into the inner clipboard. Just the first
    // item is looked at; an empty list or an item without text is recorded as "clipboard -".
    void write(std::vector<gleaner::PasteboardItem> items) override {
        const auto text = items.empty() ? std::nullopt : gleaner::PasteboardTypes::text(items.front());
        effects_.add("clipboard " + text.value_or("-"));
        inner_->write(std::move(items));
    }
    bool waitForChange(std::uint64_t since, double seconds) override { return inner_->waitForChange(since, seconds); }
    bool waitForDelivery(std::uint64_t count, const std::vector<std::string>& types, double seconds) override {
        return inner_->waitForDelivery(count, types, seconds);
    }
    std::optional<gleaner::ClipboardOwner> owner() override { return inner_->owner(); }

private:
    Effects& effects_;
    std::shared_ptr<FakeClipboard> inner_;
};

// A window of 0 stands for no known window. Together with a process id of 0 it makes a source the
// handler cannot paste into, as the paste target cases show.
core::RunningApplication application(pid_t pid, std::string id, std::uint64_t window = 0) {
    return core::RunningApplication{pid, std::move(id), std::nullopt, window};
}

// Joins one handler to recording doubles. Tests change the plain members (`front`, `launches`,
// `definitions`, `refusal`) between calls, and the ports read them at the time of the call.
class ResultHandlerTest : public ::testing::Test {
protected:
    // create_directories leaves the mode to the umask, so the folder is then set explicitly to
    // access for its owner alone.
    void SetUp() override {
        fs::create_directories(temporary);
        fs::permissions(temporary, fs::perms::owner_all);
    }

    // The lambdas capture `this` and look up fixture members when called, so changes made after
    // the handler exists still take effect. The clock, clipboard and folder are handed over once,
    // when the handler is built.
    Handler::Ports ports() {
        return Handler::Ports{
            .settings = settings,
            .clipboard = clipboard,
            .keyPoster = std::make_shared<KeyRecorder>(effects),
            .replace =
                [this](const Handler::PasteRequest& request) {
                    // Stands in for the whole paste: it records the request and touches neither
                    // clipboard nor keys. That is why paste results show one "paste" line here,
                    // and the clipboard and key lines appear only in SerialisedPasteTest.
                    effects.add("paste " + request.text + " into " + std::to_string(request.target.processIdentifier) +
                                (request.restorePasteboard ? " restoring" : " keeping") +
                                (request.html ? " with html" : ""));
                },
            .activate = [](const core::RunningApplication&) { return true; },
            .frontmost = [this] { return front; },
            .urlOpener = std::make_shared<OpenerRecorder>(effects, refusal),
            .launchApplication =
                [this](const core::URL& url, const std::string& id) {
                    // Recorded whatever the answer, so a failed launch leaves its line ahead of
                    // the fallback's "open" line.
                    effects.add("launch " + id + " " + url.string());
                    return launches;
                },
            .postNotification =
                [this](const UserNotificationRequest& request) {
                    effects.add("notify " + request.title + " | " + request.body);
                },
            .dictionaryLookup = [this](const std::string& word) -> std::optional<std::string> {
                const auto found = definitions.find(word);
                if (found == definitions.end()) return std::nullopt;
                return found->second;
            },
            .pngData = {},
            .clock = clock,
            .temporaryDirectory = temporary,
        };
    }

    // Built on first use and then kept, so state inside the handler, such as scheduled removals,
    // carries over between calls of one test. Tests that need other ports build their own Handler
    // instead.
    Handler& handler() {
        if (!handler_) handler_ = std::make_unique<Handler>(ports());
        return *handler_;
    }

    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    // Declared before the clipboard and the handler because both hold references to it. Members
    // are destroyed in reverse order, so the recorder goes after its users.
    Effects effects;
    std::shared_ptr<FakeClipboard> fake = std::make_shared<FakeClipboard>();
    // Its initialiser uses `effects` and `fake`, so it has to stay below both of them.
    std::shared_ptr<gleaner::Clipboard> clipboard = std::make_shared<RecordingClipboard>(effects, fake);
    std::optional<core::RunningApplication> front = application(300, "org.gnome.TextEditor");
    std::map<std::string, std::string> definitions;
    bool launches = true;
    /// What the default application's opener throws; nothing: it opens.
    std::optional<core::Error> refusal;
    // Time moves only when a test advances it, so the delayed removal of calendar files is checked
    // without real waiting.
    std::shared_ptr<testsupport::ManualClock> clock = std::make_shared<testsupport::ManualClock>();
    fs::path temporary = testsupport::home() / "run" / "velloq";
    std::unique_ptr<Handler> handler_;
};

// Runs one result of each kind through the same handler and compares the lines it added and the
// error it threw. The source is process 77 while the front window is 300, so "into 77" also shows
// that the source wins.
TEST_F(ResultHandlerTest, EveryCaseHasItsEffectsInOrderAndItsError) {
    const std::optional<core::RunningApplication> source = application(77, "org.kde.kate", 0x1200007);
    core::RichPasteboardPayload rich{.plainText = "rich", .rtf = std::nullopt, .html = "<b>rich</b>", .flavors = {}};
    core::KeyPressSpec chord{"A", {core::KeyPressSpec::KeyModifier::command, core::KeyPressSpec::KeyModifier::shift}};
    // Not created on purpose: copying and saving it must fail with the bare file name in the
    // message, while a plain file result has no effect and does not look for it.
    const fs::path missing = testsupport::home() / "missing.txt";
    struct Case {
        std::string name;
        core::ActionResult result;
        std::vector<std::string> effects;
        std::optional<std::string> error;
    };
    // The effects are exact and ordered. A cut writes the clipboard before it posts the key, so
    // the text is kept before it is deleted. A notification escapes markup in its body, "a <b> &
    // c" becoming "a &lt;b&gt; &amp; c", but leaves the title "Title <i>" as it is.
    const std::vector<Case> cases{
        {"failure", result::Failure{core::Error("Domain", 7, "it broke")}, {}, "it broke"},
        {"openURL", result::OpenURL{*core::URL::parse("https://example.org/a%20b")}, {"open https://example.org/a%20b"}, {}},
        {"openURLInApp", result::OpenURLInApp{*core::URL::parse("https://example.org/"), "firefox-esr"},
         {"launch firefox-esr https://example.org/"}, {}},
        {"copy", result::Copy{"hello"}, {"clipboard hello"}, {}},
        {"cut", result::Cut{"gone"}, {"clipboard gone", "key 65288/0"}, {}},
        {"paste", result::Paste{"new"}, {"paste new into 77 restoring"}, {}},
        {"pasteContent", result::PasteContent{rich}, {"paste rich into 77 restoring with html"}, {}},
        {"copyContent", result::CopyContent{rich}, {"clipboard rich"}, {}},
        {"text", result::Text{"shown"}, {}, {}},
        {"showServices", result::ShowServices{"x"}, {}, "Services are not available on this system."},
        {"copyDefinition", result::CopyDefinition{"zyx"}, {}, "No dictionary definition found for \u201Czyx\u201D."},
        {"shareService", result::ShareService{"com.apple.share.Mail", "x"}, {},
         "Sharing service 'com.apple.share.Mail' is not available on this system."},
        {"notify", result::Notify{"Title <i>", "a <b> & c"}, {"notify Title <i> | a &lt;b&gt; &amp; c"}, {}},
        {"toast", result::Toast{core::StatusFeedback{.message = "hi"}}, {}, {}},
        {"openConfiguration", result::OpenConfiguration{core::ConfigurationRequest{"id"}}, {}, {}},
        {"sequence", result::Sequence{{result::Copy{"not expanded"}}}, {}, {}},
        {"keyPress", result::KeyPress{chord}, {"key 97/5"}, {}},
        {"runShortcut", result::RunShortcut{"My Shortcut", "input"}, {}, "Shortcuts CLI is not available on this system."},
        {"file", result::File{core::FileOutputPayload(missing)}, {}, {}},
        {"copyFile", result::CopyFile{missing}, {}, "File does not exist: missing.txt"},
        {"saveFile", result::SaveFile{missing}, {}, "File does not exist: missing.txt"},
        {"success", result::Success{}, {}, {}},
        {"simulatePaste", result::SimulatePaste{}, {"key 118/4"}, {}},
        {"none", result::None{}, {}, {}},
    };
    // Adding an alternative to the result variant changes its size and stops the test here until
    // the table has a row for it. Only the number is compared, so each row has to use a different
    // alternative.
    ASSERT_EQ(cases.size(), std::variant_size_v<result::Variant>);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is not cleared between cases. The count before the call marks where this
        // case's lines begin.
        const auto seen = effects.lines().size();
        std::optional<std::string> error;
        try {
            handler().handle(c.result, source);
        } catch (const core::Error& thrown) {
            error = thrown.description();
            // A failure result passes its own error on unchanged, here domain "Domain" and code 7.
            // The other errors in the table are made by the handler and share one domain and code.
            if (c.name != "failure") {
                EXPECT_EQ(thrown.domain(), core::actionErrorDomain);
                EXPECT_EQ(thrown.code(), 1);
            }
        }
        EXPECT_EQ(error, c.error);
        // Taken before the second call below, which repeats the same effects. Those extra lines
        // fall before the next case's `seen` and so are not counted there.
        const auto lines = effects.lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end()), c.effects);
        // Without dismissal the same result never throws.
        EXPECT_NO_THROW(handler().handleWithoutDismissal(c.result, source));
    }
}

// A letter is posted as its lower-case code and shift travels in the modifiers: "A" with command
// and shift gives 97/5. The modifiers add up as bits, so option and control together give 72. Keys
// outside the table, such as F5, a comma or an accented letter, post nothing and raise no error.
TEST_F(ResultHandlerTest, KeyNamesMapThroughTheKeyTable) {
    using M = core::KeyPressSpec::KeyModifier;
    struct Case {
        std::string name;
        core::KeyPressSpec spec;
        std::vector<std::string> effects;
    };
    const std::vector<Case> cases{
        {"letter with command and shift", {"A", {M::command, M::shift}}, {"key 97/5"}},
        {"option and control", {"z", {M::option, M::control}}, {"key 122/72"}},
        {"named key", {"Return", {}}, {"key 65293/0"}},
        {"digit", {"7", {}}, {"key 55/0"}},
        {"function key", {"F5", {M::command}}, {}},
        {"punctuation", {",", {}}, {}},
        {"non-ASCII letter", {"\u00E9", {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seen = effects.lines().size();
        EXPECT_NO_THROW(handler().handle(result::KeyPress{c.spec}, std::nullopt));
        const auto lines = effects.lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end()), c.effects);
    }
}

TEST_F(ResultHandlerTest, APasteGoesToTheSourceElseTheFrontWindowButNeverToVelloq) {
    struct Case {
        std::string name;
        std::optional<core::RunningApplication> source;
        std::optional<core::RunningApplication> front;
        std::optional<std::string> effect;
    };
    // A source with process 0 and window 0 falls back to the front window, 300. A source that is
    // Velloq itself does not fall back: the paste fails even though window 300 would be usable.
    // Velloq is recognised by its id or by its own process id.
    const std::vector<Case> cases{
        {"source window", application(77, "org.kde.kate", 9), application(300, "x"), "paste t into 77 restoring"},
        {"source without process or window", application(0, "org.kde.kate"), application(300, "x"),
         "paste t into 300 restoring"},
        {"no source", std::nullopt, application(300, "x"), "paste t into 300 restoring"},
        {"front is Velloq by id", std::nullopt, application(301, "velloq"), std::nullopt},
        {"front is this process", std::nullopt, application(::getpid(), "anything"), std::nullopt},
        {"no front window", std::nullopt, std::nullopt, std::nullopt},
        {"source is Velloq", application(::getpid(), "velloq", 4), application(300, "x"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frontmost port reads this member on each call, so the one handler sees a different
        // front window in each case.
        front = c.front;
        const auto seen = effects.lines().size();
        std::optional<core::Error> error;
        try {
            handler().handle(result::Paste{"t"}, c.source);
        } catch (const core::Error& thrown) {
            error = thrown;
        }
        const auto lines = effects.lines();
        if (c.effect) {
            EXPECT_FALSE(error);
            // Asserted rather than expected, because back() on an empty list would be undefined.
            ASSERT_EQ(lines.size(), seen + 1);
            EXPECT_EQ(lines.back(), *c.effect);
        } else {
            EXPECT_EQ(error, gleaner::GleanerError::targetApplicationUnavailable());
            // A paste without a target has to fail before anything is pasted, so no line may have
            // been added.
            EXPECT_EQ(lines.size(), seen);
        }
    }
}

TEST_F(ResultHandlerTest, KeepingPastedResultsOnTheClipboardSkipsTheRestore) {
    // With this setting on, the pasted text is meant to stay on the clipboard, so the request asks
    // for no restore and the line ends in "keeping".
    settings.set(core::SettingKeys::completionCopyToClipboard(), true);
    handler().handle(result::Paste{"kept"}, application(77, "a"));
    EXPECT_EQ(effects.lines(), std::vector<std::string>{"paste kept into 77 keeping"});
}

TEST_F(ResultHandlerTest, ADefinitionIsCopiedTrimmed) {
    definitions["velloq"] = "  a tray utility\n";
    handler().handle(result::CopyDefinition{"velloq"}, std::nullopt);
    EXPECT_EQ(effects.lines(), std::vector<std::string>{"clipboard a tray utility"});
    // Trimming " \n" leaves nothing, and a definition with nothing in it is treated like a missing
    // one: an error, and no empty text copied over the user's clipboard.
    definitions["blank"] = " \n";
    EXPECT_THROW(handler().handle(result::CopyDefinition{"blank"}, std::nullopt), core::Error);
}

TEST_F(ResultHandlerTest, AFailedLaunchOpensTheLinkWithTheDefaultApplication) {
    // The launch is tried first and reports failure; the same link then goes to the default
    // opener. The result succeeds, since handle does not throw.
    launches = false;
    handler().handle(result::OpenURLInApp{*core::URL::parse("https://example.org/"), "firefox-esr"}, std::nullopt);
    EXPECT_EQ(effects.lines(), (std::vector<std::string>{"launch firefox-esr https://example.org/",
                                                         "open https://example.org/"}));
}

TEST_F(ResultHandlerTest, EveryOpenerThatFailsFailsTheResultWithItsReason) {
    refusal = core::Error("Velloq.ActionError", 1, "No application opens https links (example.org)");
    // Makes the in-app result fall through to the refusing opener too, so all four results end in
    // the same error, compared whole with `refusal`.
    launches = false;
    fs::create_directories(temporary);
    std::ofstream(temporary / "VelloqEvent-1.ics") << "BEGIN:VCALENDAR\n";
    for (const core::ActionResult& open :
         {core::ActionResult(result::OpenURL{*core::URL::parse("https://example.org/?q=secret")}),
          core::ActionResult(result::OpenURL{core::URL::fileURL(temporary / "VelloqEvent-1.ics")}),
          core::ActionResult(result::OpenURL{core::URL::fileURL(temporary)}),
          core::ActionResult(result::OpenURLInApp{*core::URL::parse("https://example.org/"), "firefox-esr"})}) {
        try {
            handler().handle(open, std::nullopt);
            ADD_FAILURE() << "reported as opened";
        } catch (const core::Error& error) {
            EXPECT_EQ(error, *refusal);
        }
    }
    // Without dismissal the failure is only logged.
    EXPECT_NO_THROW(handler().handleWithoutDismissal(result::OpenURL{*core::URL::parse("https://example.org/")}, std::nullopt));
    // Three plain opens give one line each, the in-app one gives a launch and an open, and the
    // call without dismissal gives one more: 3 + 2 + 1 = 6.
    EXPECT_EQ(effects.lines().size(), 6u);
}

// A file counts as a program by its .desktop ending, in any case, or by an execute bit. Both ways
// of opening a link have to refuse it before the opener or launcher is called.
TEST_F(ResultHandlerTest, ProgramFilesAreNeverOpened) {
    const fs::path folder = testsupport::home() / "open";
    fs::create_directories(folder);
    // The permissions replace whatever the umask gave, so the mode is exact. The content is the
    // same for each file, which leaves the name and the mode as the only differences.
    const auto write = [&](const std::string& name, fs::perms perms) {
        std::ofstream(folder / name) << "#!/bin/sh\n";
        fs::permissions(folder / name, perms);
        return core::URL::fileURL(folder / name);
    };
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    const auto entry = write("evil.desktop", rw);
    const auto upper = write("Evil.DESKTOP", rw);
    const auto program = write("run-me", rw | fs::perms::owner_exec);
    // An execute bit for the group is enough, even though the owner has none.
    const auto groupProgram = write("run-us", rw | fs::perms::group_exec);
    const auto document = write("notes.txt", rw);
    // The link has a harmless name but leads to an executable file, so the check has to follow
    // links. The message still names the link, which is what the user chose.
    fs::create_symlink(folder / "run-me", folder / "innocent.txt");
    const auto link = core::URL::fileURL(folder / "innocent.txt");

    for (const auto& [url, name] : std::vector<std::pair<core::URL, std::string>>{
             {entry, "evil.desktop"}, {upper, "Evil.DESKTOP"}, {program, "run-me"}, {groupProgram, "run-us"},
             {link, "innocent.txt"}}) {
        SCOPED_TRACE(name);
        for (const core::ActionResult& open :
             {core::ActionResult(result::OpenURL{url}), core::ActionResult(result::OpenURLInApp{url, "firefox-esr"})}) {
            try {
                handler().handle(open, std::nullopt);
                ADD_FAILURE() << "opened";
            } catch (const core::Error& error) {
                EXPECT_EQ(error.description(), "Velloq does not open program files: " + name);
            }
        }
    }
    EXPECT_TRUE(effects.lines().empty());
    handler().handle(result::OpenURL{document}, std::nullopt);
    // A folder carries execute bits as well, where they mean permission to enter it. It has to
    // open all the same, so the check applies to files and not to folders.
    handler().handle(result::OpenURL{core::URL::fileURL(folder)}, std::nullopt);
    EXPECT_EQ(effects.lines(), (std::vector<std::string>{"open " + document.string(),
                                                         "open " + core::URL::fileURL(folder).string()}));
}

// Removal needs three things at once: the file lies directly in the temporary folder, its name
// begins with "VelloqEvent-", and it ends in .ics in either case. The files `outside`,
// `otherPrefix`, `further` and `nested` each miss one of them.
TEST_F(ResultHandlerTest, AnOpenedCalendarFileIsRemovedTwentySecondsLater) {
    const auto make = [&](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "BEGIN:VCALENDAR";
        return file;
    };
    const fs::path event = make(temporary / "VelloqEvent-1A2B3C4D.ics");
    const fs::path upper = make(temporary / "VelloqEvent-99999999.ICS");
    const fs::path outside = make(testsupport::home() / "VelloqEvent-1A2B3C4D.ics");
    const fs::path otherPrefix = make(temporary / "OtherEvent-1A2B3C4D.ics");
    const fs::path further = make(temporary / "VelloqEvent-1A2B3C4D.ics.txt");
    const fs::path nested = make(temporary / "sub" / "VelloqEvent-1A2B3C4D.ics");
    for (const auto& file : {event, upper, outside, otherPrefix, further, nested}) {
        handler().handle(result::OpenURL{core::URL::fileURL(file)}, std::nullopt);
    }
    // This file was already opened in the loop, so a second removal is now scheduled for it.
    // Opening in a named application schedules one just as a plain open does.
    handler().handle(result::OpenURLInApp{core::URL::fileURL(upper), "org.gnome.Calendar"}, std::nullopt);
    // Stops just short of twenty seconds; the next step of 0.2 brings the total to 20.1 and passes
    // the mark.
    clock->advance(19.9);
    EXPECT_TRUE(fs::exists(event));
    clock->advance(0.2);
    EXPECT_FALSE(fs::exists(event));
    EXPECT_FALSE(fs::exists(upper));  // twice scheduled: the second finds it gone
    for (const auto& kept : {outside, otherPrefix, further, nested}) EXPECT_TRUE(fs::exists(kept)) << kept;
    // No timer may be left over, neither for the files that were kept nor for the one scheduled
    // twice.
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

// The purge takes regular files directly in the folder whose names fit. Folders and symbolic links
// with fitting names stay, as does the link's target, and the prefix is matched by case, so
// "velloqevent-" is left alone.
TEST_F(ResultHandlerTest, ThePurgeRemovesOnlyThisUsersCalendarFilesInTheFolderItself) {
    const auto make = [&](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return file;
    };
    const fs::path stale = make(temporary / "VelloqEvent-00000000.ics");
    const fs::path folder = temporary / "VelloqEvent-folder00.ics";
    fs::create_directories(folder);
    const fs::path target = make(testsupport::home() / "precious.ics");
    const fs::path link = temporary / "VelloqEvent-link0000.ics";
    fs::create_symlink(target, link);
    const fs::path other = make(temporary / "velloqevent-00000000.ics");
    const fs::path nested = make(temporary / "sub" / "VelloqEvent-00000000.ics");

    // A static function that needs no handler and no clock: it removes matching files at once,
    // whatever their age.
    Handler::purgeStaleCalendarTempFiles(temporary);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(nested));
    // A missing folder is no failure.
    EXPECT_NO_THROW(Handler::purgeStaleCalendarTempFiles(temporary / "absent"));
}

/// A replacer over the fake clipboard whose delivery wait the test holds open.
class PasteGate {
public:
    // Reports its arrival before it blocks, so waitForWaiters can tell that a paste has reached
    // its delivery wait. Once the gate is open, later callers pass straight through.
    void waitUntilOpen() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // Waits for a number of arrivals in total, not for callers blocked at this moment, because the
    // count does not go down again.
    void waitForWaiters(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }
    // The flag is set under the lock so that a waiter cannot check it and then miss the
    // notification. The lock is released before notifying, so woken threads do not run into it.
    void open() {
        {
            const std::scoped_lock lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

// Swaps the recorded paste for a real SelectionReplacer over the recording clipboard, so the
// single steps of a paste show up as lines: write, paste key, restore.
class SerialisedPasteTest : public ResultHandlerTest {
protected:
    // `duringDelivery` runs where the replacer would wait for the target to fetch the text: after
    // the write and the key, before the restore. That is the moment at which a test can interfere
    // or hold the paste open.
    Handler::Ports realReplacerPorts(std::function<void()> duringDelivery) {
        auto p = ports();
        p.replace = [this, duringDelivery](const Handler::PasteRequest& request) {
            gleaner::SelectionReplacer replacer(
                gleaner::SelectionConfiguration{}, clipboard, [](const auto&) { return nullptr; }, {},
                [this](std::uint32_t keysym, std::uint32_t modifiers) {
                    effects.add("key " + std::to_string(keysym) + "/" + std::to_string(modifiers));
                },
                [](const auto&) { return true; }, [] { return std::nullopt; },
                [duringDelivery](double) { duringDelivery(); });
            replacer.replace(request.text, request.html, request.rtf, request.flavors, request.target, false,
                             request.restorePasteboard);
        };
        return p;
    }
    // Reads the fake itself, past the recording wrapper, so it shows what the clipboard holds once
    // restores are done.
    std::optional<std::string> clipboardText() { return gleaner::PasteboardTypes::text(*fake); }
};

TEST_F(SerialisedPasteTest, ACopyDuringAPastesRestoreSurvives) {
    fake->ownBy("editor", {gleaner::testing::item({{"UTF8_STRING", "user"}})});
    // The callback needs the handler, but the ports have to exist before the handler does. The
    // pointer is filled in right after construction and before the first paste can call back.
    Handler* self = nullptr;
    // The copy is handled while the paste is still in its delivery wait. It must not wait for the
    // paste to finish, because the paste cannot go on until this callback returns.
    Handler subject(realReplacerPorts([&] { self->handle(result::Copy{"copied meanwhile"}, std::nullopt); }));
    self = &subject;
    subject.handle(result::Paste{"pasted"}, application(77, "org.kde.kate"));
    EXPECT_EQ(clipboardText(), "copied meanwhile");
    // There is no "clipboard user" at the end: the clipboard changed after the paste wrote it, so
    // the restore is dropped and the newer copy stays.
    EXPECT_EQ(effects.lines(), (std::vector<std::string>{"clipboard pasted", "key 118/4", "clipboard copied meanwhile"}));
}

TEST_F(SerialisedPasteTest, TwoPastesInARowEachPutTheUsersClipboardBack) {
    fake->ownBy("editor", {gleaner::testing::item({{"UTF8_STRING", "user"}})});
    PasteGate gate;
    Handler subject(realReplacerPorts([&] { gate.waitUntilOpen(); }));
    std::thread first([&] { subject.handle(result::Paste{"first"}, application(77, "a")); });
    // Starts the second paste only once the first is inside its delivery wait, which fixes their
    // order.
    gate.waitForWaiters(1);
    std::thread second([&] { subject.handle(result::PasteContent{{.plainText = "second"}}, application(77, "a")); });
    // The second paste waits for the first: nothing of it reaches the clipboard while the first
    // one's delivery is open. The wait is bounded by the first thread, which the gate holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(effects.lines(), (std::vector<std::string>{"clipboard first", "key 118/4"}));
    gate.open();
    first.join();
    second.join();
    // The second paste saves the clipboard after the first has put "user" back. If the two
    // overlapped, it would save "first" and restore that, and the user's text would be lost.
    EXPECT_EQ(effects.lines(), (std::vector<std::string>{"clipboard first", "key 118/4", "clipboard user",
                                                         "clipboard second", "key 118/4", "clipboard user"}));
    EXPECT_EQ(clipboardText(), "user");
    // The restores carry the markers and KDE's hint, so clipboard managers keep no history of them.
    const auto restored = fake->items().front();
    // Asserted, because the next line follows the returned pointer.
    ASSERT_NE(restored.find("x-kde-passwordManagerHint"), nullptr);
    EXPECT_EQ(restored.find("x-kde-passwordManagerHint")->data, "secret");
    EXPECT_NE(restored.find("org.nspasteboard.TransientType"), nullptr);
}


// ---- Files, on real folders

class FileEffectsTest : public ResultHandlerTest {
protected:
    // Files are made in a folder of their own, apart from the save folders, so a name clash in a
    // test comes only from what was put in the target. An existing file of the same name is
    // overwritten.
    fs::path source(const std::string& name, const std::string& content = "bytes of the file") {
        const fs::path folder = testsupport::home() / "outputs";
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty content
    // also proves that the file exists.
    std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void setLocation(const std::string& value) { settings.set(core::SettingKeys::fileSaveLocation(), value); }
};

TEST_F(FileEffectsTest, SavedFilesGetTheNextFreeName) {
    const fs::path folder = testsupport::home() / "Saved";
    setLocation(folder.string());
    const fs::path report = source("report.pdf", "%PDF-1.7");
    for (int i = 0; i < 3; ++i) handler().handle(result::SaveFile{report}, std::nullopt);
    for (const auto& name : {"report.pdf", "report (1).pdf", "report (2).pdf"}) {
        EXPECT_EQ(read(folder / name), "%PDF-1.7") << name;
    }
    struct Case {
        std::string name;
        std::string expected;
    };
    // The number goes before the last extension only, so "archive.tar.gz" becomes "archive.tar
    // (1).gz". A leading dot does not start an extension: ".bashrc" becomes ".bashrc (1)".
    for (const auto& c : std::vector<Case>{{"notes", "notes (1)"},
                                           {"archive.tar.gz", "archive.tar (1).gz"},
                                           {".bashrc", ".bashrc (1)"}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / c.name) << "already there";
        handler().handle(result::SaveFile{source(c.name, "new")}, std::nullopt);
        EXPECT_EQ(read(folder / c.name), "already there");
        EXPECT_EQ(read(folder / c.expected), "new");
    }
    // A dangling link takes its name as well: nothing is written through it.
    fs::create_symlink(testsupport::home() / "nowhere", folder / "linked.txt");
    // fs::exists follows links and calls a dangling one absent, so the search for a free name has
    // to look at the link itself. Otherwise the data would be written to "nowhere".
    handler().handle(result::SaveFile{source("linked.txt", "data")}, std::nullopt);
    EXPECT_FALSE(fs::exists(testsupport::home() / "nowhere"));
    EXPECT_EQ(read(folder / "linked (1).txt"), "data");
}

TEST_F(FileEffectsTest, TheSaveFolderComesFromTheSettingElseDownloads) {
    const fs::path home = testsupport::home();
    const fs::path config = core::files::configHome();
    struct Case {
        std::string name;
        std::string setting;
        fs::path expected;
    };
    // Blanks around the setting are dropped and "~" becomes the home folder. The configuration
    // folder, its autostart folder and the applications folder fall back to Downloads, since a
    // saved file could take effect there. Dot-dots are resolved before that check, so
    // "~/Out/../.config/autostart" is caught as well.
    const std::vector<Case> cases{
        {"blank", " \n", home / "Downloads"},
        {"tilde with blanks", " ~/Out ", home / "Out"},
        {"absolute", (home / "Absolute").string(), home / "Absolute"},
        {"autostart", "~/.config/autostart", home / "Downloads"},
        {"below autostart", (config / "autostart" / "deep").string(), home / "Downloads"},
        {"configuration folder", config.string(), home / "Downloads"},
        {"applications", "~/.local/share/applications", home / "Downloads"},
        {"through a dot-dot", "~/Out/../.config/autostart", home / "Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLocation(c.setting);
        EXPECT_EQ(handler().resolveSaveLocation(), c.expected);
    }
    // Above, only the answer was compared. Here real saves show that the files land in that
    // folder, which is created when needed, and that a refused setting still saves the file, in
    // Downloads.
    setLocation(" ~/Out ");
    handler().handle(result::SaveFile{source("one.txt")}, std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(home / "Out" / "one.txt"));
    setLocation("~/.config/autostart");
    handler().handle(result::SaveFile{source("evil.desktop")}, std::nullopt);
    EXPECT_FALSE(fs::exists(config / "autostart" / "evil.desktop"));
    EXPECT_TRUE(fs::is_regular_file(home / "Downloads" / "evil.desktop"));

    // The user's own Downloads folder, as the XDG user dirs name it.
    std::ofstream(config / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                                              << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    setLocation("");
    EXPECT_EQ(handler().resolveSaveLocation(), home / "Fetched");
    // The file is read again on each call, so the same handler sees the new entry. "$HOME/" names
    // the home folder itself; both sides are normalised so that differences in spelling do not
    // matter.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/\"\n";
    EXPECT_EQ(fs::path(handler().resolveSaveLocation()).lexically_normal(), (home / "").lexically_normal());
}

TEST_F(FileEffectsTest, ACopiedFileIsOfferedAsAFileAndAnImageAlsoAsPNG) {
    std::vector<fs::path> decoded;
    auto p = ports();
    // Stands in for the image decoder and notes each file it is asked about, which shows when the
    // handler tries to decode at all. An empty answer means the image could not be read.
    p.pngData = [&](const fs::path& file) -> std::optional<std::string> {
        decoded.push_back(file);
        if (file.filename() == "broken.png") return std::nullopt;
        return std::string("\x89PNG re-encoded");
    };
    Handler subject(std::move(p));
    // Lists the types of the first item in the order they are offered, so the comparisons check
    // the order as well as the set.
    const auto types = [&] {
        std::vector<std::string> out;
        const auto items = fake->items();
        for (const auto& r : items.front().representations) out.push_back(r.type);
        return out;
    };
    const fs::path text = source("notes.txt");
    subject.handle(result::CopyFile{text}, std::nullopt);
    const std::string uri = core::URL::fileURL(text).string();
    EXPECT_EQ(types(), (std::vector<std::string>{"text/uri-list", "x-special/gnome-copied-files"}));
    // The two formats end differently: the URI list closes its line with CR LF, while the GNOME
    // format starts with the word "copy" on its own line and has no line end after the address.
    EXPECT_EQ(fake->data("text/uri-list"), uri + "\r\n");
    EXPECT_EQ(fake->data("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_TRUE(decoded.empty());

    // The upper-case ending shows that images are recognised whatever the case of their extension.
    subject.handle(result::CopyFile{source("picture.PNG")}, std::nullopt);
    EXPECT_EQ(types(), (std::vector<std::string>{"text/uri-list", "x-special/gnome-copied-files", "image/png"}));
    EXPECT_EQ(fake->data("image/png"), "\x89PNG re-encoded");

    // An image that cannot be decoded is still copied as a file. Just the image/png offer is left
    // out, and no error is raised.
    subject.handle(result::CopyFile{source("broken.png")}, std::nullopt);
    EXPECT_EQ(types(), (std::vector<std::string>{"text/uri-list", "x-special/gnome-copied-files"}));
    // One call each for "picture.PNG" and "broken.png"; the text file was not passed to the
    // decoder.
    EXPECT_EQ(decoded.size(), 2u);
    // The outputs janitor keeps what is on the clipboard.
    EXPECT_TRUE(core::OutputCacheJanitor::copiedFilePaths().contains(text.string()));
}

}  // namespace
}  // namespace app
