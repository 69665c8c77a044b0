/*
 * Runs small scripts through VelloqJSHost and checks what comes back: a result, a core::Error or a
 * cancellation. The fixture builds one host over a fixed clipboard; request() shapes a run, run()
 * and text() execute it on the test's own thread, and start() executes it on another one so that
 * the test can cancel it. Tests that need another clipboard or a module resolver of their own
 * build a second host. The evaluation gate and ICU's default locale are shared across the process,
 * so a test that fills or changes one of them has to restore it before it ends.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "AppTests/Runtimes/JavaScript/ScriptContextFixture.hpp"
#include "Core/System/Task.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "QuorinAction/Runtimes/JavaScript/SyncEvaluationGate.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::VelloqJSHost;
using testsupport::the;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// A clipboard holding one item of fixed representations.
class FixedClipboard : public gleaner::Clipboard {
  public:
    explicit FixedClipboard(std::vector<std::pair<std::string, std::string>> representations)
        : representations_(std::move(representations)) {}
    // The count stays constant, so this clipboard looks as if nobody ever writes to it.
    std::uint64_t changeCount() override { return 1; }
    std::vector<std::string> types() override {
        std::vector<std::string> types;
        for (const auto& [type, data] : representations_) types.push_back(type);
        return types;
    }
    // The first representation of that exact type wins if a type is listed twice; an absent type
    // gives nullopt, which differs from a present type with empty data.
    std::optional<std::string> data(std::string_view type) override {
        for (const auto& [t, data] : representations_) {
            if (t == type) return data;
        }
        return std::nullopt;
    }
    // From here on the members are inert: contents are empty, writes are dropped and both waits
    // report false at once instead of sleeping.
    gleaner::ClipboardContents contents() override { return {}; }
    void write(std::vector<gleaner::PasteboardItem>) override {}
    bool waitForChange(std::uint64_t, double) override { return false; }
    bool waitForDelivery(std::uint64_t, const std::vector<std::string>&, double) override { return false; }
    std::optional<gleaner::ClipboardOwner> owner() override { return std::nullopt; }

  private:
    std::vector<std::pair<std::string, std::string>> representations_;
};

/// Option values kept in a map by option identifier.
class MapOptionStore : public core::ActionOptionReading {
  public:
    explicit MapOptionStore(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    // The first argument is ignored, so values are keyed by option identifier alone. A missing
    // entry falls back to the option's default, and to an empty string when it has none; an entry
    // stored as empty is returned as it is.
    std::string stringValue(const std::string&, const core::ExtensionOption& option) const override {
        const auto it = values_.find(option.identifier);
        return it == values_.end() ? option.defaultValue.value_or("") : it->second;
    }

  private:
    std::map<std::string, std::string> values_;
};

class VelloqJSHostTest : public ::testing::Test {
  protected:
    VelloqJSHostTest() : host_(VelloqJSHost::Environment{testsupport::home() / "outputs", &clipboard_}) {}

    // The selection "abc" is what many expectations rest on, such as "ABC" or "abc!", so changing
    // it here breaks tests far away. The timeout is in seconds.
    static VelloqJSHost::Request request(std::string script, bool isAsync = false,
                                         std::optional<double> timeout = 5) {
        VelloqJSHost::Request r{"test.action", std::move(script)};
        r.context.selection.text = "abc";
        r.isAsync = isAsync;
        r.timeout = timeout;
        return r;
    }
    core::ActionResult run(std::string script, bool isAsync = false) {
        return host_.run(request(std::move(script), isAsync));
    }
    /// The text a run shows; fails the test for any other result.
    std::string text(std::string script, bool isAsync = false) {
        // The check does not stop the test, because ASSERT macros need a function returning void.
        // The empty string returned on failure only lets the caller go on; the failure is already
        // recorded.
        const auto result = run(std::move(script), isAsync);
        const auto* shown = result.as<core::result::Text>();
        EXPECT_TRUE(shown) << "not a text result";
        return shown ? shown->text : "";
    }
    // Catches core::Error alone; an exception of an unrelated type passes through to GoogleTest.
    // When nothing is thrown, the failure is recorded and a blank error with code 0 is returned so
    // that the caller's checks can still run.
    static core::Error errorOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const core::Error& error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return core::Error("", 0, "");
    }

    /// Starts `request` on a thread of its own under a token the test cancels.
    struct Background {
        core::CancellationToken token;
        std::future<core::ActionResult> result;
    };
    // The thread works on a copy of the token while the caller cancels the one in the returned
    // Background, so both copies must share one state. The future comes from std::async, so
    // destroying it waits for the thread: a test that leaves early without cancelling blocks until
    // the script's own timeout.
    Background start(VelloqJSHost::Request r) {
        Background background;
        auto token = background.token;
        background.result = std::async(std::launch::async, [this, token, r = std::move(r)] {
            // The result leaves the callback through this optional. If the run throws, the
            // dereference below is skipped and the exception is stored in the future, to be
            // rethrown by get().
            std::optional<core::ActionResult> result;
            core::Task::run(token, [&] { result = host_.run(r); });
            return std::move(*result);
        });
        return background;
    }
    // Polls every millisecond for up to 10 seconds. A failed ASSERT returns from this helper but
    // not from the test that called it, so the caller carries on with the failure recorded.
    static void waitUntil(const std::function<bool()>& condition) {
        const auto deadline = Clock::now() + 10s;
        while (!condition()) {
            ASSERT_LT(Clock::now(), deadline) << "condition never held";
            std::this_thread::sleep_for(1ms);
        }
    }
    /// Waits until a console line of the run reached the log, i.e. the script is running.
    static void waitForConsole(const testsupport::RecordingLogSink& sink) {
        // Matches the prefix alone, since the text a script logs is replaced by a private marker.
        waitUntil([&] {
            for (const auto& entry : sink.entries()) {
                if (entry.message.starts_with("[console.log]")) return true;
            }
            return false;
        });
    }

    // Must stay declared before host_, which is given its address in the constructor: members are
    // built in this order and destroyed in reverse, so the clipboard exists for the host's whole
    // life.
    FixedClipboard clipboard_{{{"text/plain;charset=utf-8", "clip"}}};
    VelloqJSHost host_;
};

// Covers the ways a synchronous script can yield a value: an action function, a main function, or
// a return at the top level. A number becomes its text, so 42 gives "42".
TEST_F(VelloqJSHostTest, SynchronousScriptsBecomeTextOrSuccess) {
    EXPECT_EQ(text("function action(s) { return s.toUpperCase(); }"), "ABC");
    EXPECT_EQ(text("function main(s, o) { return 42; }"), "42");
    EXPECT_EQ(text("return selection + '!';"), "abc!");
    // An empty string still counts as a text result; text() would fail the test if it came back as
    // Success.
    EXPECT_EQ(text("return '';"), "");
    const char* succeeding[] = {
        "return {};",                                          // a plain object has no text
        "var x = 1;",                                          // no entry, no return
        "function action() { return Promise.resolve('x'); }",  // not awaited
        "return null;",
        "return undefined;",
    };
    for (const char* script : succeeding) {
        SCOPED_TRACE(script);
        EXPECT_TRUE(run(script).is<core::result::Success>());
    }
}

// The last argument switches on awaiting. The same kind of promise that ends as plain Success in a
// synchronous run is followed here until it settles, also through a then() chain: "abc" resolves
// and gains 1 to become "abc1".
TEST_F(VelloqJSHostTest, AsynchronousScriptsAreAwaited) {
    EXPECT_EQ(text("async function action() { var a = await Promise.resolve('x'); return await a; }", true),
              "x");
    EXPECT_EQ(
        text("function main(s) { return Promise.resolve(s).then(function(v) { return v + 1; }); }", true),
        "abc1");
    EXPECT_TRUE(run("async function action() { return {}; }", true).is<core::result::Success>());
    // With no entry function there is nothing to wait for, and the run ends as Success rather than
    // timing out.
    EXPECT_TRUE(run("var nothing = 0;", true).is<core::result::Success>());
    // A rejected promise is reported as an error toast in the result; the host does not throw for
    // it.
    const auto rejected = run("async function action() { throw new Error('nope'); }", true);
    ASSERT_TRUE(rejected.as<core::result::Toast>());
    EXPECT_EQ(rejected.as<core::result::Toast>()->feedback.message, "Error: nope");
    EXPECT_EQ(rejected.as<core::result::Toast>()->feedback.style, core::StatusFeedback::Style::error);
}

TEST_F(VelloqJSHostTest, ScriptsThatNeverFinishTimeOut) {
    // The message shows whole seconds with the fraction dropped: 0.5 gives 0 and 1.2 gives 1. A
    // negative limit counts as none left, so -3 also reports 0. The second case is asynchronous
    // and returns at the top level, before the entry function would be called, so nothing ever
    // settles and the limit ends it.
    const struct {
        const char* name;
        const char* script;
        bool isAsync;
        double timeout;
        const char* message;
    } cases[] = {
        {"busy loop", "while (true) {}", false, 0.5, "Script timed out after 0 seconds"},
        {"top-level return skips the dispatch", "return 1;", true, 0.3, "Script timed out after 0 seconds"},
        {"promise never settles", "function action() { return new Promise(function() {}); }", true, 1.2,
         "Script timed out after 1 seconds"},
        {"no time at all", "while (true) {}", false, -3, "Script timed out after 0 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = Clock::now();
        // Unlike a script's own exception, which becomes a toast, running out of time is thrown as
        // a core::Error with code 2.
        const auto error = errorOf([&] { host_.run(request(c.script, c.isAsync, c.timeout)); });
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        EXPECT_EQ(error.domain(), "Velloq.ActionError");
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(error.description(), c.message);
        // A loose bound that only catches a limit that never fired; the time it takes is measured
        // by the benchmark.
        EXPECT_LT(elapsed, std::max(c.timeout, 0.0) + 5);
    }
    // The same host must still work after four runs were cut off, and each of them must have given
    // its place in the gate back. A place kept by mistake would reduce what later tests can start.
    EXPECT_EQ(text("return 'next';"), "next");
    EXPECT_EQ(app::SyncEvaluationGate::shared().inFlightCount(), 0u);
}

TEST_F(VelloqJSHostTest, CancellingEndsTheRunWhileTheScriptRunsAndWhileItWaits) {
    // The two cases stop the run at different points: inside a loop that never yields, and while
    // the host waits for a promise after the script's code has returned.
    const struct {
        const char* name;
        const char* script;
        bool isAsync;
    } cases[] = {
        {"mid-script", "console.log('go'); while (true) {}", false},
        {"mid-pump", "async function action() { console.log('go'); await new Promise(function() {}); }",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recording for each case matters: with a shared one, the first case's console
        // line would satisfy the wait in the second before its script had started.
        testsupport::ScopedLogRecording recording;
        // The 60 second limit is far beyond the 10 seconds waitUntil allows, so it is the
        // cancellation and not a timeout that ends the run.
        auto background = start(request(c.script, c.isAsync, 60));
        // Cancelling before this point could stop the run before the script begins, and the test
        // would pass without reaching the state it is about.
        waitForConsole(*recording);
        background.token.cancel();
        EXPECT_THROW(background.result.get(), core::CancellationError);
    }
    EXPECT_EQ(app::SyncEvaluationGate::shared().inFlightCount(), 0u);
}

// Four pending runs fill the gate. They wait on promises that never settle, so they hold their
// places until they are cancelled.
TEST_F(VelloqJSHostTest, AFifthRunIsRefusedAtOnceAndAdmittedAfterOneEnds) {
    std::vector<Background> busy;
    for (int i = 0; i < 4; ++i)
        busy.push_back(start(request("function action() { return new Promise(function() {}); }", true, 60)));
    // The threads start in their own time, so the test waits until all four are counted. Trying
    // the fifth run earlier could find a free place.
    waitUntil([] { return app::SyncEvaluationGate::shared().inFlightCount() == 4; });
    // The refusal has code 3, which tells it apart from a timeout's code 2.
    const auto refusal = errorOf([&] { run("return 1;"); });
    EXPECT_EQ(refusal.code(), 3);
    EXPECT_EQ(refusal.description(), "Too many in-flight script evaluations; another script may be stuck.");

    busy[0].token.cancel();
    // get() returns once the cancelled run has ended, so its place is free by the time the next
    // line asks for one.
    EXPECT_THROW(busy[0].result.get(), core::CancellationError);
    EXPECT_EQ(text("return 'admitted';"), "admitted");
    // Without these cancellations the futures would block in their destructors until the 60
    // seconds ran out, and the places would stay taken until then.
    for (std::size_t i = 1; i < busy.size(); ++i) {
        busy[i].token.cancel();
        EXPECT_THROW(busy[i].result.get(), core::CancellationError);
    }
}

TEST_F(VelloqJSHostTest, TextsCrossAsUTF16) {
    // Five UTF-16 units: a, the NUL, b and the two halves of one surrogate pair. The doubled
    // backslashes leave the escapes to the script engine, so a NUL within a text is counted and
    // does not end it.
    EXPECT_EQ(text("return 'a\\u0000b\\uD83D\\uDE00'.length;"), "5");
    // Slicing off one unit leaves half a surrogate pair, which has no UTF-8 form; it comes back as
    // U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(text("return '\\uD83D\\uDE00'.slice(0, 1);"), "\xEF\xBF\xBD");
    // Short ASCII, long ASCII and other texts take different ways into the engine.
    const std::string ascii64(64, 'x');
    // Each expectation is the length in UTF-16 units, the code of the second unit, then the text.
    // For the long non-ASCII case, 64 + 64 letters and one accented letter of two bytes give 129,
    // and x has code 120. An invalid byte arrives as one U+FFFD, so three bytes stay three units.
    // Lengths are passed to std::string explicitly because a NUL would otherwise cut the literal
    // short.
    const struct {
        const char* name;
        std::string selection;
        std::string expected;
    } cases[] = {
        {"invalid UTF-8 and a NUL", std::string("a\0\xff", 3), std::string("3:0:a\0\xEF\xBF\xBD", 9)},
        {"ASCII with a NUL", std::string("a\0b", 3), std::string("3:0:a\0b", 7)},
        {"64 ASCII", ascii64, "64:120:" + ascii64},
        {"65 ASCII with a NUL", ascii64 + std::string("\0", 1), "65:120:" + ascii64 + std::string("\0", 1)},
        {"long ASCII then non-ASCII", ascii64 + ascii64 + "\xC3\xA9", "129:120:" + ascii64 + ascii64 + "\xC3\xA9"},
        {"empty", "", "0:NaN:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = request("return selection.length + ':' + selection.charCodeAt(1) + ':' + selection;");
        r.context.selection.text = c.selection;
        const auto result = host_.run(r);
        ASSERT_TRUE(result.as<core::result::Text>());
        EXPECT_EQ(result.as<core::result::Text>()->text, c.expected);
    }
}

TEST_F(VelloqJSHostTest, ConsoleLinesKeepTheirTextPrivate) {
    testsupport::ScopedLogRecording recording;
    // Logging is not an effect: the run still ends as plain Success.
    EXPECT_TRUE(run("console.log('hunter2', 4, {k: 1}); return undefined;").is<core::result::Success>());
    bool logged = false;
    for (const auto& entry : recording->entries()) {
        EXPECT_EQ(entry.message.find("hunter2"), std::string::npos) << entry.message;
        // The action identifier may appear in the log while the arguments collapse to one marker,
        // however many there are. The line must also carry the category "js".
        if (entry.message == "[console.log] action=test.action <private>") logged = entry.category == "js";
    }
    EXPECT_TRUE(logged);
    // console.error differs from console.log: it shows up in the result as an error toast.
    const auto error = run("console.error('x');");
    ASSERT_TRUE(error.as<core::result::Toast>());
    EXPECT_EQ(error.as<core::result::Toast>()->feedback.style, core::StatusFeedback::Style::error);
    // The script must see neither fetch nor the bridge's internal functions, so typeof reports
    // undefined for all three.
    EXPECT_EQ(
        text("return typeof fetch + ' ' + typeof velloq.__resolve + ' ' + typeof velloq.__resolveModule;"),
        "undefined undefined undefined");
}

TEST_F(VelloqJSHostTest, ThePasteboardSnapshotHidesConcealedContent) {
    const char* script =
        "var p = velloq.pasteboard; return [p.text, p.html, p.hasContent, p.hasHtml, p.types].join('|');";
    // The expected fields are text, html, hasContent, hasHtml and the types; the inner array joins
    // with commas. A marker type blanks the text and turns both flags false, yet the type list
    // stays complete. HTML alone is enough for hasContent.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> representations;
        const char* expected;
    } cases[] = {
        {"plain", {{"text/plain;charset=utf-8", "secret?"}}, "secret?||true|false|text/plain;charset=utf-8"},
        {"html only", {{"text/html", "<b>b</b>"}}, "|<b>b</b>|true|true|text/html"},
        {"concealed marker",
         {{"text/plain;charset=utf-8", "pw"}, {"org.nspasteboard.ConcealedType", ""}},
         "||false|false|text/plain;charset=utf-8,org.nspasteboard.ConcealedType"},
        {"password manager",
         {{"text/plain;charset=utf-8", "pw"}, {"com.agilebits.onepassword", ""}},
         "||false|false|text/plain;charset=utf-8,com.agilebits.onepassword"},
        {"hint",
         {{"text/plain;charset=utf-8", "pw"}, {"x-kde-passwordManagerHint", "secret"}},
         "||false|false|text/plain;charset=utf-8,x-kde-passwordManagerHint"},
        {"empty", {}, "||false|false|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the host that keeps its address, so that it is destroyed after it.
        FixedClipboard clipboard(c.representations);
        const VelloqJSHost host({testsupport::home() / "outputs", &clipboard});
        const auto result = host.run(request(script));
        ASSERT_TRUE(result.as<core::result::Text>());
        EXPECT_EQ(result.as<core::result::Text>()->text, c.expected);
    }
}

// Each assignment is recorded as its own step, and reads within the same run see what was
// assigned. null is copied as an empty text and 5 as "5", which is what the script then reads
// back.
TEST_F(VelloqJSHostTest, PasteboardAccessorsCopyWhatIsAssigned) {
    const auto result =
        run("velloq.pasteboard.text = null; velloq.pasteboard.text = 5;"
            "var after = velloq.pasteboard.text;"
            "var given = {text: 't', html: '<i>h</i>'}; velloq.pasteboard.content = given;"
            "velloq.pasteboard.rtf = 'r';"
            "velloq.toast(after + '|' + velloq.pasteboard.hasContent + '|' + "
            "velloq.pasteboard.content['public.html']);");
    const auto* sequence = result.as<core::result::Sequence>();
    ASSERT_TRUE(sequence);
    // Stops here on a wrong count, since the lines below index the steps directly.
    ASSERT_EQ(sequence->results.size(), 5u);
    EXPECT_EQ(sequence->results[0].as<core::result::Copy>()->text, "");
    EXPECT_EQ(sequence->results[1].as<core::result::Copy>()->text, "5");
    EXPECT_EQ(sequence->results[2].as<core::result::CopyContent>()->content,
              (core::RichPasteboardPayload{.plainText = "t", .html = "<i>h</i>"}));
    // The rich text step carries just the RTF and not the HTML assigned before it.
    EXPECT_EQ(sequence->results[3].as<core::result::CopyContent>()->content,
              (core::RichPasteboardPayload{.rtf = "r"}));
    // Read after the RTF assignment, the content still holds the HTML, under the key public.html
    // although it was assigned as html.
    EXPECT_EQ(sequence->results[4].as<core::result::Toast>()->feedback.message, "5|true|<i>h</i>");
}

TEST_F(VelloqJSHostTest, I18nPicksTheLanguageThenEnglishThenTheFirstText) {
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so it is saved here and put back on the
    // last line. The checks in between are EXPECT and not ASSERT, because an early return would
    // leave German set for later tests.
    const icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    // With de_DE set, an exact de_DE or a plain de text is taken first, then en even if another
    // language is listed before it, then the first entry: fr ahead of es. No texts at all give an
    // empty string.
    const struct {
        const char* texts;
        const char* expected;
    } cases[] = {
        {"{fr: 'Bonjour', en: 'Hello'}", "Hello"},
        {"{}", ""},
        {"undefined", ""},
        {"{de: 'Hallo', en: 'Hello'}", "Hallo"},
        {"{de_DE: 'Servus'}", "Servus"},
        {"{fr: 'Salut', es: 'Hola'}", "Salut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts);
        // Appending an empty string forces a text result; a missing translation returned as
        // undefined would show as "undefined" and fail.
        EXPECT_EQ(text(std::string("return velloq.i18n(") + c.texts + ") + '';"), c.expected);
    }
    EXPECT_EQ(text("return velloq.locale + ' ' + velloq.language;"), "de_DE de");
    icu::Locale::setDefault(saved, status);
}

TEST_F(VelloqJSHostTest, ThePreludesServeEveryFormOfScript) {
    // One script probes several things at once: the internal console.__log is out of reach,
    // pasteboard.text is a getter and setter pair, an unknown option reads as empty, and i18n
    // falls back to its sole text.
    const char* entry =
        "function action(s, o) { console.log('x'); var d = Object.getOwnPropertyDescriptor(velloq.pasteboard, "
        "'text'); return [typeof console.__log, typeof d.get, typeof d.set, velloq.option('none'), "
        "velloq.i18n({zz: 'hi'})].join('|'); }";
    const struct {
        const char* name;
        bool isAsync;
        bool isModule;
    } cases[] = {
        {"plain", false, false},
        {"plain, asynchronous", true, false},
        {"module", false, true},
        {"module, asynchronous", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = request(entry, c.isAsync);
        // Setting a package directory is what makes the run a module here; the script itself is
        // the same in all four cases.
        if (c.isModule) r.packageDirectory = testsupport::home();
        const auto result = host_.run(r);
        ASSERT_TRUE(result.as<core::result::Text>());
        EXPECT_EQ(result.as<core::result::Text>()->text, "undefined|function|function||hi");
    }
    // The script's first line is the fourth of the plain wrapper, whatever runs before it.
    EXPECT_EQ(text("return new Error('x').line;"), "4");
    // Two leading newlines move the reported line from 4 to 6, so blank lines at the start must
    // not be trimmed.
    EXPECT_EQ(text("\n\nreturn new Error('x').line;"), "6");
}

TEST_F(VelloqJSHostTest, BridgeMembersRecordTheirEffectsInCallOrder) {
    // Once effects were recorded, the returned value is dropped.
    const auto copies = run("velloq.copy('a'); velloq.copy('b'); return 'ignored';");
    ASSERT_TRUE(copies.as<core::result::Sequence>());
    EXPECT_EQ(copies.as<core::result::Sequence>()->results[1].as<core::result::Copy>()->text, "b");

    // An empty address records no effect, which leaves plain Success.
    EXPECT_TRUE(run("velloq.openURL('');").is<core::result::Success>());
    EXPECT_EQ(the<core::result::OpenURL>(run("velloq.openURL('https://example.com/a');")).url.string(),
              "https://example.com/a");

    // The style is matched without regard to case, and null means info. Two toasts do not form a
    // sequence as two copies do: the later one replaces the earlier.
    const struct {
        const char* script;
        core::StatusFeedback expected;
    } toasts[] = {
        {"velloq.toast('m');", {"m", core::StatusFeedback::Style::info}},
        {"velloq.toast('m', 'ERROR');", {"m", core::StatusFeedback::Style::error}},
        {"velloq.toast('m', null, {keepVisible: true});",
         {"m", core::StatusFeedback::Style::info, std::nullopt, false, true}},
        {"velloq.toast('first'); velloq.toast('second', 'success');",
         {"second", core::StatusFeedback::Style::success}},
    };
    for (const auto& c : toasts) {
        SCOPED_TRACE(c.script);
        const auto result = run(c.script);
        ASSERT_TRUE(result.as<core::result::Toast>());
        EXPECT_EQ(result.as<core::result::Toast>()->feedback, c.expected);
    }

    // The literal text 'undefined' is treated like a missing input, so the selection "abc" is
    // passed instead. Leaving out the text for shareService has the same effect.
    const auto shortcut = run("velloq.runShortcut('Go', 'undefined');");
    EXPECT_EQ(shortcut.as<core::result::RunShortcut>()->input, "abc");
    const auto share = run("velloq.shareService('svc');");
    EXPECT_EQ(share.as<core::result::ShareService>()->text, "abc");
    // Names of modifiers ignore case, so Shift is accepted, while alt is not recognised and is
    // dropped without failing the call.
    const auto keys = run("velloq.keyPress('K', ['command', 'alt', 'Shift']);");
    EXPECT_EQ(keys.as<core::result::KeyPress>()->spec,
              (core::KeyPressSpec{
                  "K", {core::KeyPressSpec::KeyModifier::command, core::KeyPressSpec::KeyModifier::shift}}));

    // A path that does not exist and an argument that is no file object both end as the same error
    // toast, not as a script exception.
    const auto missingFile = run("velloq.file({path: '/nonexistent/file'}); velloq.copyFile(42);");
    ASSERT_TRUE(missingFile.as<core::result::Sequence>());
    for (const auto& step : missingFile.as<core::result::Sequence>()->results) {
        EXPECT_EQ(step.as<core::result::Toast>()->feedback,
                  (core::StatusFeedback{"File not found", core::StatusFeedback::Style::error}));
    }

    // Entries of missing that are not strings are dropped, so the 1 disappears. The request for
    // configuration takes over the whole result: the paste after it does not appear.
    const auto configuration =
        run("velloq.requireConfiguration({reason: 'r', missing: ['a', 1, 'b']}); velloq.paste('p');");
    EXPECT_EQ(configuration.as<core::result::OpenConfiguration>()->request,
              (core::ConfigurationRequest{"test.action", "r", {"a", "b"}}));

    // An exception discards the effects recorded before it; the copy is gone and the toast is all
    // that remains.
    const auto thrown = run("velloq.copy('c'); throw new Error('late');");
    EXPECT_EQ(thrown.as<core::result::Toast>()->feedback.message, "Error: late");
}

TEST_F(VelloqJSHostTest, AReturnedFileObjectBecomesAFileUnlessEffectsCameFirst) {
    const auto file = testsupport::home() / "produced.txt";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a script refers to it.
    std::ofstream(file) << "x";
    const std::string object = "{type: 'file', path: '" + file.string() + "'}";
    const auto returned = run("return " + object + ";");
    ASSERT_TRUE(returned.as<core::result::File>());
    EXPECT_EQ(returned.as<core::result::File>()->payload.url(), file);
    // Recorded effects take precedence over a returned file object, just as they do over a
    // returned text.
    EXPECT_TRUE(run("velloq.paste('p'); return " + object + ";").is<core::result::Paste>());
    EXPECT_EQ(
        the<core::result::CopyFile>(run("return {type: 'CopyFile', path: '" + file.string() + "'};")).url,
        file);
    // The action field turns the file into a save, and the object is recognised when it arrives
    // through a promise too.
    const auto saved = run(
        "async function action() { return {type: 'file', action: 'save', path: '" + file.string() + "'}; }",
        true);
    EXPECT_EQ(the<core::result::SaveFile>(saved).url, file);
    // A path with no file behind it gives a toast in place of a file result.
    EXPECT_TRUE(run("return {type: 'file', path: '/nonexistent'};").is<core::result::Toast>());
}

TEST_F(VelloqJSHostTest, OptionsAndInputReachTheScript) {
    // The request holds a pointer to this store, so it has to outlive the run. Booleans are
    // trimmed and compared without case, so " TRUE\n" reads as true, while "yes" is not accepted
    // and reads as false.
    const MapOptionStore store({{"flag", " TRUE\n"}, {"off", "yes"}, {"name", "Ann"}});
    auto r = request(
        "return [options.flag, options.off, velloq.option('name'), typeof options.flag,"
        " velloq.input.matchedText, velloq.input.captures.join(','), velloq.input.app.bundleID,"
        " velloq.input.isSecondaryClick].join('|');");
    r.options = {{"flag", "Flag", core::ExtensionOptionType::boolean},
                 {"off", "Off", core::ExtensionOptionType::boolean},
                 {"name", "Name"}};
    r.optionStore = &store;
    // The middle field, "b", is what the script sees as matchedText, and the list becomes
    // captures.
    r.context.match = core::ActionMatchInfo{"abc", "b", {"x", "y"}};
    r.context.selection.sourceApp.bundleIdentifier = "org.example.editor";
    r.context.isSecondaryClick = true;
    EXPECT_EQ(the<core::result::Text>(host_.run(r)).text,
              "true|false|Ann|boolean|b|x,y|org.example.editor|true");
}

TEST_F(VelloqJSHostTest, AFailureInsideTheBridgeIsAScriptExceptionNotACrash) {
    // A resolver throwing something that is no standard exception: nothing unwinds through the
    // engine; the script can catch it, and uncaught it ends the run as an exception toast.
    const VelloqJSHost host(VelloqJSHost::Environment{
        .outputsDirectory = testsupport::home() / "outputs",
        .resolveModule = [](const fs::path&, const std::string&, const std::string&) -> VelloqJSHost::ModuleResolution {
            throw 7;
        }});
    // The thrown 7 carries no message, so the script receives an ordinary error naming the bridge
    // function that failed.
    auto caught = request("function action() { try { require('./lib'); } catch (e) { return e.message; } }");
    caught.packageDirectory = testsupport::home();
    EXPECT_EQ(the<core::result::Text>(host.run(caught)).text, "velloq.__resolveModule failed");

    // The copy made before the failure is dropped, and the code after require does not run.
    auto uncaught = request("function action() { velloq.copy('before'); require('./lib'); return 'after'; }");
    uncaught.packageDirectory = testsupport::home();
    const auto toast = the<core::result::Toast>(host.run(uncaught));
    EXPECT_EQ(toast.feedback.style, core::StatusFeedback::Style::error);
    // Searches for the text instead of comparing it whole, as an uncaught exception's toast also
    // carries a prefix such as "Error: ".
    EXPECT_NE(toast.feedback.message.find("velloq.__resolveModule failed"), std::string::npos)
        << toast.feedback.message;
}

}  // namespace
