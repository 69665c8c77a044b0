/*
 * Checks both ends of the script host: how script values are read into C++ types, and how the
 * record of a run becomes one action result. The reader tests evaluate JavaScript expressions in a
 * real context and hand the values to functions of VelloqJSHost, with files on disk for those that
 * take paths. The mapping tests need no engine: they fill an EvaluationResult by hand and pass it
 * to makeActionResult with a request. In that record the effects form a list, while configuration,
 * toast and return value have one place each, and the tests fix which of them wins.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "AppTests/Runtimes/JavaScript/ScriptContextFixture.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::VelloqJSHost;
using testsupport::the;
using Modifier = core::KeyPressSpec::KeyModifier;
using Style = core::StatusFeedback::Style;

// Adds a folder with one file to the script context, so that the path readers can be tried on a
// file, on a folder and on a name that does not exist.
class ScriptValueReaders : public testsupport::ScriptContextFixture {
  protected:
    ScriptValueReaders() {
        folder_ = testsupport::home() / "readers";
        fs::create_directories(folder_);
        existing_ = folder_ / "existing.txt";
        // The unnamed stream is closed at the end of this statement, so the content is written
        // before a test reads the file.
        std::ofstream(existing_) << "here";
    }
    ~ScriptValueReaders() override { fs::remove_all(folder_); }

    /// A JavaScript string literal of a path.
    static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    fs::path folder_;
    fs::path existing_;
};

TEST_F(ScriptValueReaders, StringRuleDropsEmptyUndefinedAndNull) {
    // The words 'null' and 'undefined' are dropped like the values themselves, so a script cannot
    // pass them as text. Other values are converted: 0 gives "0" although JavaScript treats it as
    // false, and spaces are kept. The zero character inside the last string survives, so the
    // expected text is built with its length of 3; without it the string would end after "a".
    const struct {
        const char* expression;
        std::optional<std::string> expected;
    } cases[] = {
        {"'null'", std::nullopt}, {"'undefined'", std::nullopt}, {"''", std::nullopt},
        {"null", std::nullopt},   {"undefined", std::nullopt},   {"0", "0"},
        {"' x '", " x "},         {"({})", "[object Object]"},   {"'a\\u0000b'", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(VelloqJSHost::stringValue(values_, value(c.expression)), c.expected);
    }
    // A null pointer, as opposed to the script's own null, also reads as no value.
    EXPECT_EQ(VelloqJSHost::stringValue(values_, nullptr), std::nullopt);
}

TEST_F(ScriptValueReaders, RichPayloadTakesTheFirstPresentKeyOfEachKind) {
    using P = core::RichPasteboardPayload;
    // A key with null or undefined counts as absent, so plainText is reached after {text: null},
    // while an empty string counts as present and makes a payload. 'public.utf8-plain-text' comes
    // before text, so 'a' is taken and 'b' is dropped. The number 5 is converted to "5". An object
    // with no usable key, or a value that is not an object, gives no payload.
    const struct {
        const char* expression;
        std::optional<P> expected;
    } cases[] = {
        {"{text: ''}", P{.plainText = ""}},
        {"{html: null, rtf: undefined}", std::nullopt},
        {"'just text'", std::nullopt},
        {"{'public.utf8-plain-text': 'a', text: 'b', 'public.html': '<b>', rtf: 5}",
         P{.plainText = "a", .rtf = "5", .html = "<b>"}},
        {"{text: null, plainText: 'p'}", P{.plainText = "p"}},
        {"{string: 's', 'public.rtf': '{\\\\rtf1}'}", P{.plainText = "s", .rtf = "{\\rtf1}"}},
    };
    // Backslashes are unescaped twice: four in the C++ literal are two in the script and one in
    // the value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(VelloqJSHost::parseRichPayload(values_, value(c.expression)), c.expected);
    }
}

TEST_F(ScriptValueReaders, MimeTypeComesFromMimeTypeElseASlashedType) {
    // type serves as a MIME type only when it holds a slash. In the second case 'file' has none
    // and the empty mimeType counts as unset, so nothing is left; in the third both are usable and
    // mimeType wins.
    EXPECT_EQ(VelloqJSHost::mimeType(values_, value("{type: 'text/plain'}")), "text/plain");
    EXPECT_EQ(VelloqJSHost::mimeType(values_, value("{type: 'file', mimeType: ''}")), std::nullopt);
    EXPECT_EQ(VelloqJSHost::mimeType(values_, value("{type: 'image/png', mimeType: 'image/jpeg'}")),
              "image/jpeg");
}

TEST_F(ScriptValueReaders, FilePayloadWritesDecodedDataOrResolvesAnExistingPath) {
    // Not created here, so parseFilePayload has to make the folder before it writes into it.
    const auto outputs = folder_ / "outputs";
    // "aGVsbG8=" is "hello".
    auto written = VelloqJSHost::parseFilePayload(
        values_, value("{data: 'aGVsbG8=', filename: 'sub/dir/report.txt'}"), nullptr, outputs);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->isTemporary());
    // The folders in the given name are dropped: 'sub/dir/report.txt' is shown as report.txt, and
    // the file lies directly in outputs.
    EXPECT_EQ(written->filename(), "report.txt");
    EXPECT_EQ(written->url().parent_path(), outputs);
    std::ifstream in(written->url());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");

    // Data that does not decode is passed over and the path is used instead. The host did not
    // write this file, so it is not marked as temporary, unlike the one above.
    auto existing = VelloqJSHost::parseFilePayload(
        values_, value("{data: 'not base64!', path: " + quoted(existing_) + "}"), nullptr, outputs);
    ASSERT_TRUE(existing);
    EXPECT_FALSE(existing->isTemporary());
    EXPECT_EQ(existing->url(), existing_);
    EXPECT_EQ(existing->filename(), "existing.txt");

    // A line break inside the data is outside strict Base64.
    auto broken = VelloqJSHost::parseFilePayload(values_, value("{data: 'aGVs\\nbG8='}"), nullptr, outputs);
    EXPECT_FALSE(broken);
    // A path has to name an existing file; neither a missing name nor a folder makes a payload.
    EXPECT_FALSE(VelloqJSHost::parseFilePayload(values_, value("{path: " + quoted(folder_ / "missing") + "}"),
                                                nullptr, outputs));
    EXPECT_FALSE(
        VelloqJSHost::parseFilePayload(values_, value("{path: " + quoted(folder_) + "}"), nullptr, outputs));

    // A bare string is taken as the path, and the second argument supplies name and type. The
    // given name replaces the file's own, existing.txt.
    auto fromOptions = VelloqJSHost::parseFilePayload(
        values_, value(quoted(existing_)), value("{name: 'shown.txt', type: 'text/plain'}"), outputs);
    ASSERT_TRUE(fromOptions);
    EXPECT_EQ(fromOptions->filename(), "shown.txt");
    EXPECT_EQ(fromOptions->mimeType(), "text/plain");
}

TEST_F(ScriptValueReaders, FileActionAndFileURL) {
    // The action of the first argument wins over that of the options, and the answer is in lower
    // case.
    EXPECT_EQ(VelloqJSHost::parseFileAction(values_, value("{action: 'COPY'}"), value("{action: 'save'}")),
              "copy");
    // A plain string carries no action, so the options are asked. 'SaveFile' is put in lower case
    // but not shortened to "save".
    EXPECT_EQ(VelloqJSHost::parseFileAction(values_, value("'/x'"), value("{action: 'SaveFile'}")),
              "savefile");
    EXPECT_EQ(VelloqJSHost::parseFileAction(values_, value("{}"), nullptr), std::nullopt);

    const auto missing = quoted(folder_ / "missing");
    // A plain path, a file URL and an object with a url all lead to the same path.
    EXPECT_EQ(VelloqJSHost::parseURLFromJS(values_, value(quoted(existing_))), existing_);
    EXPECT_EQ(VelloqJSHost::parseURLFromJS(values_, value("'file://" + existing_.string() + "'")), existing_);
    EXPECT_EQ(VelloqJSHost::parseURLFromJS(values_, value("{url: " + quoted(existing_) + "}")), existing_);
    // A "path" naming a missing file decides: "url" is not tried.
    EXPECT_EQ(VelloqJSHost::parseURLFromJS(values_,
                                           value("{path: " + missing + ", url: " + quoted(existing_) + "}")),
              std::nullopt);
    // The folder exists but is not a file, so it is refused.
    EXPECT_EQ(VelloqJSHost::parseURLFromJS(values_, value(quoted(folder_))), std::nullopt);
    EXPECT_EQ(VelloqJSHost::parseURLFromJS(values_, value("42")), std::nullopt);
}

TEST_F(ScriptValueReaders, ModifiersStylesConfigurationAndPromises) {
    // Case is ignored and a repeated name is kept. 'cmd' is not a known name and is dropped, as is
    // the number 3, so seven entries give five modifiers.
    EXPECT_EQ(VelloqJSHost::mapModifiers(
                  values_, value("['Command', 'SHIFT', 'cmd', 3, 'shift', 'Control', 'option']")),
              (std::vector{Modifier::command, Modifier::shift, Modifier::shift, Modifier::control,
                           Modifier::option}));
    EXPECT_TRUE(VelloqJSHost::mapModifiers(values_, value("undefined")).empty());

    // An unknown or empty style falls back to info rather than failing, and the known names are
    // matched in any case.
    EXPECT_EQ(VelloqJSHost::mapToastStyle("Warning"), Style::info);
    EXPECT_EQ(VelloqJSHost::mapToastStyle(""), Style::info);
    EXPECT_EQ(VelloqJSHost::mapToastStyle("ERROR"), Style::error);
    EXPECT_EQ(VelloqJSHost::mapToastStyle("Success"), Style::success);

    // The action id comes from the last argument and not from the script. Entries of missing that
    // are not strings are left out, so 7 disappears.
    EXPECT_EQ(VelloqJSHost::parseConfiguration(
                  values_, value("{reason: 'Needs a key', missing: ['a', 7, 'b']}"), "act"),
              (core::ConfigurationRequest{"act", "Needs a key", {"a", "b"}}));
    // missing has to be an array; the string 'a' is not read as a list of one. A request with just
    // the id is still made, even from a value that is not an object.
    EXPECT_EQ(VelloqJSHost::parseConfiguration(values_, value("{missing: 'a'}"), "act"),
              core::ConfigurationRequest{"act"});
    EXPECT_EQ(VelloqJSHost::parseConfiguration(values_, value("'x'"), "act"),
              core::ConfigurationRequest{"act"});

    // An object counts as a promise when its then is itself an object, callable or not, so {then:
    // {}} passes. A number as then does not, nor does a plain string.
    EXPECT_TRUE(VelloqJSHost::isPromiseLike(values_, value("Promise.resolve(1)")));
    EXPECT_TRUE(VelloqJSHost::isPromiseLike(values_, value("{then: {}}")));
    EXPECT_FALSE(VelloqJSHost::isPromiseLike(values_, value("{then: 1}")));
    EXPECT_FALSE(VelloqJSHost::isPromiseLike(values_, value("'then'")));
}

// The mapping of a run's record into its one result.
class ResultMapping : public ::testing::Test {
  protected:
    // The request has a selection but no match, which the shortcut test relies on.
    static VelloqJSHost::Request request() {
        VelloqJSHost::Request r{"act", ""};
        r.context.selection.text = "selected";
        return r;
    }
    static core::StatusFeedback info(std::string message) { return {std::move(message), Style::info}; }
};

TEST_F(ResultMapping, PrecedenceOfExceptionConfigurationToastEffectsAndValue) {
    // An exception outranks the effects: the recorded paste is dropped, and the message comes back
    // as an error toast.
    VelloqJSHost::EvaluationResult thrown;
    thrown.effects.push_back(core::result::Paste{"p"});
    thrown.exceptionMessage = "Error: boom";
    const auto error = VelloqJSHost::makeActionResult(thrown, request());
    ASSERT_TRUE(error.as<core::result::Toast>());
    EXPECT_EQ(error.as<core::result::Toast>()->feedback, (core::StatusFeedback{"Error: boom", Style::error}));

    // A configuration request wins over both the toast and the paste recorded beside it.
    VelloqJSHost::EvaluationResult configured;
    configured.collected.configuration = core::ConfigurationRequest{"act", "why", {"a", "b"}};
    configured.collected.toast = info("t");
    configured.effects.push_back(core::result::Paste{"p"});
    const auto configuration = VelloqJSHost::makeActionResult(configured, request());
    ASSERT_TRUE(configuration.as<core::result::OpenConfiguration>());
    EXPECT_EQ(configuration.as<core::result::OpenConfiguration>()->request.missingOptionIDs,
              (std::vector<std::string>{"a", "b"}));

    // A toast with no effects is the whole result, and the return value is dropped.
    VelloqJSHost::EvaluationResult toastOnly;
    toastOnly.collected.toast = info("only");
    toastOnly.collected.returnValue = "ignored";
    EXPECT_EQ(the<core::result::Toast>(VelloqJSHost::makeActionResult(toastOnly, request())).feedback,
              info("only"));

    // Next to an effect the toast is kept and becomes the last step, after the copy.
    VelloqJSHost::EvaluationResult copyThenToast;
    copyThenToast.effects.push_back(core::result::Copy{"c"});
    copyThenToast.collected.toast = info("done");
    const auto sequence = VelloqJSHost::makeActionResult(copyThenToast, request());
    ASSERT_TRUE(sequence.as<core::result::Sequence>());
    const auto& steps = sequence.as<core::result::Sequence>()->results;
    // An assertion rather than an expectation, because the lines below index both steps.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].as<core::result::Copy>()->text, "c");
    EXPECT_EQ(steps[1].as<core::result::Toast>()->feedback, info("done"));

    // A single effect is returned as it is, with no Sequence around it, and it also wins over the
    // return value.
    VelloqJSHost::EvaluationResult pasteAndValue;
    pasteAndValue.effects.push_back(core::result::Paste{"first"});
    pasteAndValue.collected.returnValue = "other";
    EXPECT_EQ(the<core::result::Paste>(VelloqJSHost::makeActionResult(pasteAndValue, request())).text,
              "first");

    // Effects of the same kind are not merged; two copies stay two steps.
    VelloqJSHost::EvaluationResult two;
    two.effects.push_back(core::result::Copy{"a"});
    two.effects.push_back(core::result::Copy{"b"});
    EXPECT_EQ(the<core::result::Sequence>(VelloqJSHost::makeActionResult(two, request())).results.size(), 2u);

    // Returning nothing and returning an empty string differ: the first is Success, the second a
    // Text with no characters.
    EXPECT_TRUE(VelloqJSHost::makeActionResult({}, request()).is<core::result::Success>());
    VelloqJSHost::EvaluationResult empty;
    empty.collected.returnValue = "";
    EXPECT_EQ(the<core::result::Text>(VelloqJSHost::makeActionResult(empty, request())).text, "");
    // When both are set, the value the promise settled with wins over the one from the synchronous
    // part.
    VelloqJSHost::EvaluationResult async;
    async.collected.returnValue = "sync";
    async.asyncReturnValue = "async";
    EXPECT_EQ(the<core::result::Text>(VelloqJSHost::makeActionResult(async, request())).text, "async");
}

TEST_F(ResultMapping, AReturnedPathOfAnExistingFileIsAFile) {
    const auto file = testsupport::home() / "returned.txt";
    std::ofstream(file) << "x";
    VelloqJSHost::EvaluationResult existing;
    existing.collected.returnValue = file.string();
    const auto result = VelloqJSHost::makeActionResult(existing, request());
    ASSERT_TRUE(result.as<core::result::File>());
    EXPECT_FALSE(result.as<core::result::File>()->payload.isTemporary());
    // The same record maps to plain Text once the file is gone, so the file is looked up when the
    // result is made and not when the value is recorded.
    fs::remove(file);
    EXPECT_TRUE(VelloqJSHost::makeActionResult(existing, request()).is<core::result::Text>());
}

TEST_F(ResultMapping, AShortcutWithoutInputGetsTheMatchedTextElseTheSelection) {
    VelloqJSHost::EvaluationResult shortcut;
    shortcut.effects.push_back(core::result::RunShortcut{"Go"});
    auto withMatch = request();
    // The match "lect" is only a part of the selection "selected", so the two possible inputs can
    // be told apart, and the match wins.
    withMatch.context.match = core::ActionMatchInfo{"selected", "lect"};
    EXPECT_EQ(the<core::result::RunShortcut>(VelloqJSHost::makeActionResult(shortcut, withMatch)).input,
              "lect");
    // request() sets no match, so the whole selection is the input.
    EXPECT_EQ(the<core::result::RunShortcut>(VelloqJSHost::makeActionResult(shortcut, request())).input,
              "selected");
    // An input given by the script is kept; the mapping fills in only what is missing.
    shortcut.effects[0] = core::result::RunShortcut{"Go", "given"};
    EXPECT_EQ(the<core::result::RunShortcut>(VelloqJSHost::makeActionResult(shortcut, request())).input,
              "given");
}

}  // namespace
