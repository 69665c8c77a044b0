/*
 * Pins down how ShellResultMapper turns the output of a script into an action result, a parsed
 * path or a written file. Most tests are tables: each row is fed to the mapper and the outcome is
 * compared with an expected value, which for action results is the compact text made by describe.
 * The fixture lays out files, a folder, a pipe and a device link in a temporary folder, and
 * "$ROOT" in the rows is swapped for that folder's path. Later tests call the parsing and writing
 * functions directly and check names, contents and permissions on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

#include "Core/Extensions/ShellResultMapper.hpp"
#include "Core/System/Files.hpp"
#include "Support/TestEnvironment.hpp"

#include "Core/System/Overloaded.hpp"

namespace {

using namespace core;
namespace fs = std::filesystem;

// Keeps an absent field apart from an empty one: absent gives "-", empty gives nothing between the
// bars. A field whose real text is "-" would read as absent, so no row should use that value.
std::string opt(const std::optional<std::string>& value) { return value ? *value : "-"; }

// A compact text of a result, so tables can state what they expect.
std::string describe(const ActionResult& result) {
    // Each lambda handles one alternative, and the generic one at the end takes those without
    // their own, because a non-template overload wins over a template on an equal match. All of
    // them must return std::string, since std::visit needs a single return type; that is why the
    // bare literals are wrapped.
    return std::visit(
        Overloaded{
            [](const result::Failure& r) {
                // Domain, code and description are joined by colons, so
                // {"type":"fail","message":"m"} reads "failure(Velloq.ActionError:1:m)".
                return "failure(" + r.error.domain() + ":" + std::to_string(r.error.code()) + ":" +
                       r.error.description() + ")";
            },
            [](const result::OpenURL& r) { return "openURL(" + r.url.string() + ")"; },
            [](const result::Copy& r) { return "copy(" + r.text + ")"; },
            [](const result::Cut& r) { return "cut(" + r.text + ")"; },
            [](const result::Paste& r) { return "paste(" + r.text + ")"; },
            [](const result::PasteContent& r) {
                return "pasteContent(" + opt(r.content.plainText) + "|" + opt(r.content.rtf) + "|" +
                       opt(r.content.html) + ")";
            },
            [](const result::CopyContent& r) {
                return "copyContent(" + opt(r.content.plainText) + "|" + opt(r.content.rtf) + "|" +
                       opt(r.content.html) + ")";
            },
            [](const result::ShareService& r) { return "share(" + r.identifier + "|" + r.text + ")"; },
            [](const result::Notify& r) { return "notify(" + r.title + "|" + r.body + ")"; },
            [](const result::Toast& r) {
                // The "|kept" suffix appears only when the flag is set, so an expectation such as
                // "toast(m|info)" also states that the toast is not kept visible.
                return "toast(" + r.feedback.message + "|" + std::string(toRaw(r.feedback.style)) +
                       (r.feedback.keepVisible ? "|kept" : "") + ")";
            },
            [](const result::OpenConfiguration& r) {
                std::string text = "configure(" + r.request.actionID + "|" + opt(r.request.reason);
                // Each missing option adds its own bar after the reason: no reason and one option
                // gives "configure(ext.act|-|apiKey)", while a reason and no options gives
                // "configure(ext.act|r)".
                for (const auto& id : r.request.missingOptionIDs) text += "|" + id;
                return text + ")";
            },
            [](const result::Sequence& r) {
                std::string text = "sequence[";
                // Calls describe again for each element, so nested sequences nest in the text. The
                // semicolon follows the last element too: a cut inside two sequences reads
                // "sequence[sequence[cut();];]".
                for (const auto& element : r.results) text += describe(element) + ";";
                return text + "]";
            },
            [](const result::KeyPress& r) {
                std::string text = "keyPress(" + r.spec.key;
                // Modifiers are written in stored order with repeats left in, so a row fails if
                // the mapper reorders them or drops duplicates.
                for (auto modifier : r.spec.modifiers) text += "+" + std::string(toRaw(modifier));
                return text + ")";
            },
            [](const result::RunShortcut& r) { return "shortcut(" + r.name + "|" + opt(r.input) + ")"; },
            [](const result::File& r) {
                // The name and MIME type may be absent and then show as "-". The temporary mark is
                // added only when set, so rows without it also state that the file is not
                // temporary.
                return "file(" + r.payload.url().string() + "|" + opt(r.payload.filename()) + "|" +
                       opt(r.payload.mimeType()) + (r.payload.isTemporary() ? "|temporary" : "") + ")";
            },
            [](const result::CopyFile& r) { return "copyFile(" + r.url.string() + ")"; },
            [](const result::SaveFile& r) { return "saveFile(" + r.url.string() + ")"; },
            [](const result::Success&) { return std::string("success"); },
            [](const auto&) { return std::string("other"); },
        },
        result.variant());
}

// Separates an output that was not understood, "nothing", from one that was understood but leads
// to no action, "success". Dereferencing selects the overload above, so this one does not call
// itself.
std::string describe(const std::optional<ActionResult>& result) {
    return result ? describe(*result) : "nothing";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty: an empty string is found at
    // every position and the loop would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Gives each test the same files to point at. There is no TearDown, so SetUp has to cope with what
// an earlier test left in the folder.
class ShellResultMapperTest : public testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / "mapper";
        // Makes the root as well as the inner folder, and accepts both if they already exist. It
        // has to come first, because the files below need the root.
        fs::create_directories(root / "folder");
        // Opening for output truncates, so the contents are reset for each test. The unnamed
        // stream closes at the end of the statement, which puts the bytes on disk before a test
        // reads them.
        std::ofstream(root / "out.png") << "png";
        std::ofstream(root / "a b.txt") << "spaced";
        // Things that exist but are no files to read: reading them blocks or never ends.
        ::mkfifo((root / "pipe").c_str(), 0600);
        std::error_code exists;  // the folder is kept between tests
        // With the error code argument a leftover link is reported there instead of thrown; the
        // code is deliberately not looked at.
        fs::create_symlink("/dev/zero", root / "zero-link", exists);
        // Only the path is set here. The folder itself comes into being when a test or the mapper
        // creates it.
        outputs = root / "outputs";
    }

    // "$ROOT" in a case stands for the test's folder.
    std::string withRoot(std::string text) const {
        // Works on a copy, so the table row stays as written. The path goes into JSON and URLs
        // unescaped, so the root must not contain quotes, backslashes, spaces or percent signs.
        replaceAll(text, "$ROOT", root.string());
        return text;
    }

    fs::path root;
    fs::path outputs;
};

// Three kinds of outcome matter here. Text that is not a JSON object with a string type, or that
// has a listed field of the wrong kind, gives "nothing". A well-formed object with an unknown
// type, or often one lacking a usable value, gives "success". The others give the action itself,
// an error toast or a failure.
TEST_F(ShellResultMapperTest, MapsScriptJSONOutputs) {
    struct Case {
        const char* name;
        std::string json;
        std::string expected;
    };
    // Some rows fix which field wins when several are present: input before value for a shortcut,
    // body before message for a notification, message before reason and reason before value for a
    // failure. A notification with only a message uses it as the title, giving "notify(m|)".
    // Modifier names ignore case, "alt" becomes "option", and an unknown name such as "hyper" is
    // dropped without spoiling the key press.
    const Case cases[] = {
        // Type selection is exact.
        {"paste", "{\"type\":\"paste\",\"value\":\"Hi\"}\n", "paste(Hi)"},
        {"type in another case", R"({"type":"Paste","value":"Hi"})", "success"},
        {"paste without value", R"({"type":"paste"})", "success"},
        {"copy", R"({"type":"copy","value":"x"})", "copy(x)"},
        {"cut without value", R"({"type":"cut"})", "cut()"},
        {"text is not shown", R"({"type":"text","value":"shown?"})", "success"},
        {"unknown type", R"({"type":"explode","value":"x"})", "success"},
        {"white space around the object", " \n\t{\"type\":\"copy\",\"value\":\"x\"} \n", "copy(x)"},
        // Rich content: a payload even when empty.
        {"paste content", R"({"type":"pasteContent","value":"p","html":"<b>h</b>","rtf":"{\\rtf1}"})",
         "pasteContent(p|{\\rtf1}|<b>h</b>)"},
        {"copy content, dashed, empty", R"({"type":"copy-content"})", "copyContent(-|-|-)"},
        // URLs.
        {"open URL", R"({"type":"url","value":"https://example.com/?q=1"})",
         "openURL(https://example.com/?q=1)"},
        {"open URL that does not parse", R"({"type":"openURL","value":"not a url"})", "success"},
        {"open URL without value", R"({"type":"openURL"})", "success"},
        // Key presses.
        {"key press", R"({"type":"keyPress","key":"k","modifiers":["Cmd","ctrl","hyper"]})",
         "keyPress(k+command+control)"},
        {"key press, repeated and all names",
         R"({"type":"keypress","key":"K","modifiers":["ALT","option","Shift"]})",
         "keyPress(K+option+option+shift)"},
        {"key press, modifier not trimmed", R"({"type":"keyPress","key":"k","modifiers":[" cmd"]})",
         "keyPress(k)"},
        {"key press without key", R"({"type":"keyPress","key":""})", "success"},
        // Shortcuts.
        {"shortcut", R"({"type":"runShortcut","name":"N","input":"I","value":"V"})", "shortcut(N|I)"},
        {"shortcut by legacy name and value", R"({"type":"shortcut","shortcutName":"S","value":"V"})",
         "shortcut(S|V)"},
        {"shortcut with empty name", R"({"type":"runShortcut","name":"","shortcutName":"S"})", "success"},
        // Notifications.
        {"notify with message only", R"({"type":"notify","message":"m"})", "notify(m|)"},
        {"notify with title and message", R"({"type":"notification","title":"t","message":"m"})",
         "notify(t|m)"},
        {"notify with title and body", R"({"type":"notify","title":"t","body":"b","message":"m"})",
         "notify(t|b)"},
        {"notify without fields", R"({"type":"notify"})", "notify(Quorin Action|)"},
        // Sharing.
        {"share without identifier", R"({"type":"share","value":"x"})",
         "failure(Velloq.ActionError:1:shareService requires a non-empty identifier)"},
        {"share", R"({"type":"shareService","identifier":"mail","input":"i"})", "share(mail|i)"},
        // Failures.
        {"fail with message", R"({"type":"fail","message":"m","reason":"r"})",
         "failure(Velloq.ActionError:1:m)"},
        {"failure with reason", R"({"type":"failure","reason":"r","value":"v"})",
         "failure(Velloq.ActionError:1:r)"},
        {"error with value", R"({"type":"error","value":"v"})", "failure(Velloq.ActionError:1:v)"},
        {"fail without text", R"({"type":"fail"})", "failure(Velloq.ActionError:1:Script reported failure)"},
        // Toasts.
        {"toast error style in capitals", R"({"type":"toast","style":"ERROR","message":"m"})",
         "toast(m|error)"},
        {"toast unknown style", R"({"type":"toast","style":"warning","message":"m"})", "toast(m|info)"},
        {"toast kept visible", R"({"type":"toast","style":"Success","keepVisible":true})",
         "toast(|success|kept)"},
        // Configuration.
        {"configure", R"({"type":"configure","missing":["apiKey"]})", "configure(ext.act|-|apiKey)"},
        {"configure with reason", R"({"type":"configure","reason":"r"})", "configure(ext.act|r)"},
        // Sequences.
        {"sequence", R"({"type":"sequence","actions":[{"type":"copy","value":"a"},{"type":"notify"}]})",
         "sequence[copy(a);notify(Quorin Action|);]"},
        {"nested sequence",
         R"({"type":"sequence","actions":[{"type":"sequence","actions":[{"type":"cut"}]}]})",
         "sequence[sequence[cut();];]"},
        {"empty sequence", R"({"type":"sequence","actions":[]})", "success"},
        // Null is absent.
        {"null value", R"({"type":"paste","value":null})", "success"},
        {"null flag and list", R"({"type":"toast","message":"m","keepVisible":null,"actions":null})",
         "toast(m|info)"},
        {"effect decoded but unused", R"({"type":"copy","value":"x","effect":{"type":"paste","value":"y"}})",
         "copy(x)"},
        {"unlisted keys ignored", R"({"type":"copy","value":"x","extra":[1,{"a":2}]})", "copy(x)"},
        // Not a script JSON output.
        {"plain text", "hello", "nothing"},
        {"empty", "", "nothing"},
        {"array", R"([{"type":"copy","value":"x"}])", "nothing"},
        {"no type", R"({"value":"x"})", "nothing"},
        {"type not a string", R"({"type":1})", "nothing"},
        {"value not a string", R"({"type":"paste","value":1})", "nothing"},
        {"number for a Boolean", R"({"type":"toast","keepVisible":1})", "nothing"},
        {"effect without type", R"({"type":"copy","value":"x","effect":{"value":"y"}})", "nothing"},
        {"sequence element without type", R"({"type":"sequence","actions":[{"value":"x"}]})", "nothing"},
        {"actions not a list", R"({"type":"sequence","actions":{"type":"copy"}})", "nothing"},
        {"modifiers not strings", R"({"type":"keyPress","key":"k","modifiers":[1]})", "nothing"},
        {"truncated JSON", R"({"type":"paste","value":"Hi")", "nothing"},
        {"two objects", R"({"type":"copy"}{"type":"paste"})", "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "ext.act" is the action's identifier and comes back only in the configure rows. EXPECT
        // rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(describe(ShellResultMapper::actionResult(c.json, "ext.act", outputs)), c.expected);
    }
}

// Tests the nesting limit from both sides: 100000 levels must be refused, while 100 nested
// sequences must still map, so a limit set too low fails as well.
TEST_F(ShellResultMapperTest, DeeplyNestedOutputIsRefusedWithoutExhaustingTheStack) {
    // Script output is outside input: a deep chain must not crash the application.
    std::string json;
    const int depth = 100000;
    // Each round opens one object inside the "effect" of the one before, and the same number of
    // closing braces follows below. The text is therefore balanced and every effect has a type, so
    // the refusal cannot come from broken syntax or a missing type.
    for (int i = 0; i < depth; ++i) json += R"({"type":"copy","effect":)";
    json += R"({"type":"copy"})";
    json += std::string(depth, '}');
    EXPECT_EQ(describe(ShellResultMapper::actionResult(json, "a", outputs)), "nothing");

    std::string fine = R"({"type":"copy","value":"x"})";
    // Each round adds an object and a list, so the final text is 201 levels deep: two for each of
    // the 100 rounds and one for the innermost copy.
    for (int i = 0; i < 100; ++i) fine = R"({"type":"sequence","actions":[)" + fine + "]}";
    EXPECT_NE(describe(ShellResultMapper::actionResult(fine, "a", outputs)), "nothing");
}

// Covers types that name a file on disk. Unlike malformed JSON, a location that is missing, blank
// or not a regular file gives an error toast, so the user gets a message instead of "nothing".
TEST_F(ShellResultMapperTest, MapsFileOutputs) {
    struct Case {
        const char* name;
        std::string json;
        std::string expected;
    };
    // The rows also fix how fields combine. An action of copy or save turns a "file" output into
    // that result, whatever its case. Data that cannot be decoded falls back to the path, yet the
    // result is still marked temporary. A given filename changes only the name shown: "x/../y.png"
    // becomes "y.png" while the location stays out.png. If path is present but missing on disk,
    // url is not tried.
    const Case cases[] = {
        {"existing path", R"({"type":"file","path":"$ROOT/out.png","mimeType":"image/png"})",
         "file($ROOT/out.png|out.png|image/png)"},
        {"missing path", R"({"type":"file","path":"$ROOT/none.png"})", "toast(File not found|error)"},
        {"folder", R"({"type":"copyFile","path":"$ROOT/folder"})", "toast(File not found|error)"},
        {"named pipe", R"({"type":"file","path":"$ROOT/pipe"})", "toast(File not found|error)"},
        {"device", R"({"type":"saveFile","url":"file:///dev/zero"})", "toast(File not found|error)"},
        {"link to a device", R"({"type":"copyFile","value":"$ROOT/zero-link"})",
         "toast(File not found|error)"},
        {"invalid data falls back to the path, still temporary",
         R"({"type":"file","data":"not base64!","path":"$ROOT/out.png"})",
         "file($ROOT/out.png|out.png|-|temporary)"},
        {"name reduced to its last component",
         R"({"type":"file","path":"$ROOT/out.png","filename":"x/../y.png"})", "file($ROOT/out.png|y.png|-)"},
        {"action copy in any case", R"({"type":"file","path":"$ROOT/out.png","action":"Copy"})",
         "copyFile($ROOT/out.png)"},
        {"action save", R"({"type":"file","path":"$ROOT/out.png","action":"SAVEFILE"})",
         "saveFile($ROOT/out.png)"},
        {"action with a dash is not known", R"({"type":"file","path":"$ROOT/out.png","action":"copy-file"})",
         "file($ROOT/out.png|out.png|-)"},
        {"file URL with an escape", R"({"type":"copy-file","url":"file://$ROOT/a%20b.txt"})",
         "copyFile($ROOT/a b.txt)"},
        {"value as location, trimmed", R"({"type":"saveFile","value":"  $ROOT/out.png\n"})",
         "saveFile($ROOT/out.png)"},
        {"only the first location is tried",
         R"({"type":"save-file","path":"$ROOT/none","url":"$ROOT/out.png"})", "toast(File not found|error)"},
        {"blank location", R"({"type":"copyFile","path":"  "})", "toast(File not found|error)"},
        {"no location", R"({"type":"file"})", "toast(File not found|error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides go through withRoot, so the expected text carries the same real path as the
        // input.
        EXPECT_EQ(describe(ShellResultMapper::actionResult(withRoot(c.json), "a", outputs)), withRoot(c.expected));
    }
}

// The data "aGVsbG8=" decodes to the five bytes of "hello", which must land in a new file. The
// extension follows the MIME type regardless of case, while the payload keeps the type as the
// script spelled it.
TEST_F(ShellResultMapperTest, FileOutputWithBytesIsWrittenToTheOutputsFolder) {
    const auto result =
        ShellResultMapper::actionResult(R"({"type":"file","data":"aGVsbG8=","mimeType":"IMAGE/PNG"})", "a", outputs);
    // Stops the test here on a mismatch, because the next line dereferences both the result and
    // its File alternative.
    ASSERT_TRUE(result && result->is<result::File>());
    const auto& payload = result->as<result::File>()->payload;
    EXPECT_EQ(payload.url().parent_path(), outputs);
    EXPECT_EQ(payload.url().extension(), ".png");
    EXPECT_EQ(payload.mimeType(), "IMAGE/PNG");
    EXPECT_TRUE(payload.isTemporary());
    EXPECT_EQ(files::readFile(payload.url()), "hello");

    // Base64 is strict: without padding, the path (here none) is used instead.
    EXPECT_EQ(describe(ShellResultMapper::actionResult(R"({"type":"copyFile","data":"aGVsbG8"})", "a", outputs)),
              "toast(File not found|error)");
}

// Covers plain text output. The whole text, once trimmed, must name one existing regular file;
// otherwise the answer is "nothing", with no error toast as in the JSON case.
TEST_F(ShellResultMapperTest, DetectsASingleLineNamingAnExistingFile) {
    // Puts a real file under the test home, so that the "~/Desktop/a.txt" row has something to
    // find.
    fs::create_directories(testsupport::home() / "Desktop");
    std::ofstream(testsupport::home() / "Desktop" / "a.txt") << "a";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A valid path on the last line is not enough: "done" followed by the path of out.png gives
    // "nothing", as does a path within a sentence.
    const Case cases[] = {
        {"path with a line break", "$ROOT/out.png\n", "file($ROOT/out.png|out.png|-)"},
        {"surrounding white space", "  \t$ROOT/out.png \r\n", "file($ROOT/out.png|out.png|-)"},
        {"tilde", "~/Desktop/a.txt",
         "file(" + (testsupport::home() / "Desktop/a.txt").string() + "|a.txt|-)"},
        {"file URL", "file://$ROOT/a%20b.txt", "file($ROOT/a b.txt|a b.txt|-)"},
        {"preceded by another line", "done\n$ROOT/out.png", "nothing"},
        {"inside a sentence", "see $ROOT/out.png", "nothing"},
        {"missing file", "$ROOT/none.png", "nothing"},
        {"folder", "$ROOT/folder", "nothing"},
        {"named pipe", "$ROOT/pipe", "nothing"},
        {"device", "/dev/zero", "nothing"},
        {"device as a file URL", "file:///dev/null", "nothing"},
        {"link to a device", "$ROOT/zero-link", "nothing"},
        {"relative path", "out.png", "nothing"},
        {"blank", " \n ", "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without "$ROOT", such as the tilde one, pass through withRoot unchanged.
        EXPECT_EQ(describe(ShellResultMapper::detectFileResult(withRoot(c.text))), withRoot(c.expected));
    }
}

// parseFileURL only interprets text, so most of these paths need not exist. parseExistingFileURL,
// checked at the end, also requires a file on disk.
TEST_F(ShellResultMapperTest, ParsesFileURLsAndPaths) {
    const fs::path home = testsupport::home();
    // A relative path is resolved against the working directory, so the expectation is built from
    // the current one instead of a fixed path.
    const fs::path cwd = fs::current_path();
    struct Case {
        const char* name;
        std::string text;
        std::optional<fs::path> expected;
    };
    // A raw space makes the file URL invalid, yet the prefix is still removed and the rest taken
    // as a path. An escaped NUL is refused because a C call would end the name there and see
    // "/etc/passwd" without the ".png". The "~root" row relies on that user's home being /root on
    // the machine running the test.
    const Case cases[] = {
        {"path trimmed", "  /tmp/report.pdf\n", fs::path("/tmp/report.pdf")},
        {"tilde and slash", "~/Desktop/a.txt", home / "Desktop/a.txt"},
        {"tilde alone", "~", home},
        {"another user's home", "~root/x", fs::path("/root/x")},
        {"file URL with escapes", "file:///x/a%20b.txt", fs::path("/x/a b.txt")},
        {"file prefix that does not parse as a URL", "file:///x/a b.txt", fs::path("/x/a b.txt")},
        {"relative path", "rel/x", cwd / "rel/x"},
        {"escaped NUL", "file:///etc/passwd%00.png", std::nullopt},
        {"blank", " \n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShellResultMapper::parseFileURL(c.text), c.expected);
    }
    EXPECT_EQ(ShellResultMapper::parseExistingFileURL("  " + (root / "out.png").string() + "\n"),
              root / "out.png");
    // The folder exists, so this shows that existence alone is not enough: folders are refused.
    EXPECT_EQ(ShellResultMapper::parseExistingFileURL((root / "folder").string()), std::nullopt);
}

// Accepts "output-", an upper-case UUID, a dot and the given extension, with nothing before,
// between or after. The UUID differs from file to file, so tests check its shape instead of a
// fixed name.
bool isGeneratedName(const std::string& name, const std::string& extension) {
    const std::string prefix = "output-";
    if (!name.starts_with(prefix) || !name.ends_with("." + extension)) return false;
    // Cuts out what lies between prefix and extension; the final 1 is the dot. For "png" a valid
    // name has 47 characters, and 47 - 7 - 3 - 1 leaves 36. The prefix holds no dot, so it cannot
    // overlap the ending and the subtraction cannot wrap below zero.
    const std::string uuid = name.substr(prefix.size(), name.size() - prefix.size() - extension.size() - 1);
    if (uuid.size() != 36) return false;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // These positions split the 36 characters into groups of 8, 4, 4, 4 and 12.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = uuid[i];
        // Lower-case hex digits are rejected, so a change in the letter case of generated names
        // shows up as a failure. Version and variant digits are not checked.
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

TEST_F(ShellResultMapperTest, GeneratedOutputNamesTakeTheExtensionOfTheMimeType) {
    struct Case {
        std::optional<std::string> mimeType;
        std::string extension;
    };
    // Matching ignores case but is otherwise on the whole string, and several types may share an
    // extension, as image/jpeg and image/jpg do. A type that is unknown or absent gives "bin", so
    // a file is written in every row.
    const Case cases[] = {
        {"IMAGE/PNG", "png"},
        {"image/jpeg", "jpg"},
        {"image/jpg", "jpg"},
        {"image/gif", "gif"},
        {"image/webp", "webp"},
        {"image/svg+xml", "svg"},
        {"application/pdf", "pdf"},
        {"application/json", "json"},
        {"text/plain", "txt"},
        {"audio/mpeg", "mp3"},
        {"audio/mp3", "mp3"},
        {"video/mp4", "mp4"},
        {"audio/mp4", "m4a"},
        {"audio/x-m4a", "m4a"},
        {"application/zip", "zip"},
        {"text/x-markdown", "md"},
        {"text/csv", "csv"},
        {"text/html", "html"},
        {"application/xml", "xml"},
        {"application/x-yaml", "yaml"},
        {"text/rtf", "rtf"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
        {"audio/wave", "wav"},
        {"video/quicktime", "mov"},
        {"video/webm", "webm"},
        // Beyond the fixed rows, the system's MIME table answers.
        {"image/tiff", "tiff"},
        // Parameters and white space prevent a match.
        {"text/plain; charset=utf-8", "bin"},
        {" image/png", "bin"},
        {"application/x-unknown", "bin"},
        {std::nullopt, "bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType.value_or("no MIME type"));
        // No file name is passed, which forces a generated one and leaves the MIME type as the
        // only source of the extension.
        const auto file = ShellResultMapper::writeTemporaryOutput("bytes", std::nullopt, c.mimeType, outputs);
        // A missing file ends the whole test rather than just this row, since the lines below
        // dereference it.
        ASSERT_TRUE(file);
        EXPECT_EQ(file->parent_path(), outputs);
        EXPECT_TRUE(isGeneratedName(file->filename().string(), c.extension)) << *file;
    }
}

TEST_F(ShellResultMapperTest, GivenOutputNamesStayInsideTheOutputsFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> filename;
        std::optional<std::string> expected;  // nothing: a generated name
    };
    // The name is trimmed and cut down to its last component, so "../../evil.sh" is written as
    // "evil.sh" in the outputs folder. If no usable name remains, or it holds a control character,
    // the write still succeeds under a generated name.
    const Case cases[] = {
        {"plain name", "report.csv", "report.csv"},
        {"trimmed", "  notes.txt \n", "notes.txt"},
        {"parent folders dropped", "../../evil.sh", "evil.sh"},
        {"trailing slash", "dir/", "dir"},
        {"empty", "", std::nullopt},
        {"spaces only", "   ", std::nullopt},
        {"dot", ".", std::nullopt},
        {"dot dot", "..", std::nullopt},
        {"root", "/", std::nullopt},
        {"control character", "a\x01.txt", std::nullopt},
        {"line break inside", "a\nb.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = ShellResultMapper::writeTemporaryOutput("x", c.filename, "text/plain", outputs);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->parent_path(), outputs);
        if (c.expected) {
            // A given name keeps its own extension: "report.csv" stays as it is although the MIME
            // type passed is text/plain.
            EXPECT_EQ(file->filename(), *c.expected);
        } else {
            // The extension is "txt" here because the generated name falls back on the text/plain
            // passed above.
            EXPECT_TRUE(isGeneratedName(file->filename().string(), "txt")) << *file;
        }
    }
}

// Writing twice under one name must return the same path and leave only the second contents, with
// access for the owner alone.
TEST_F(ShellResultMapperTest, OutputFilesArePrivateAndReplacedWhole) {
    const auto first = ShellResultMapper::writeTemporaryOutput("first version", "report.csv", std::nullopt, outputs);
    const auto second = ShellResultMapper::writeTemporaryOutput("second", "report.csv", std::nullopt, outputs);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // The second text is shorter on purpose of the check: writing over the old bytes without
    // truncating would leave "secondversion".
    EXPECT_EQ(files::readFile(*second), "second");
    struct stat st {};
    ASSERT_EQ(::stat(second->c_str(), &st), 0);
    // The mask drops the file type bits from the mode and leaves the permissions: read and write
    // for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(outputs.c_str(), &st), 0);
    // The folder also needs the execute bit, without which the owner could not reach the files
    // inside it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ShellResultMapperTest, AGivenNameThatLinksOutOfTheFolderIsRefused) {
    // The mapper has not run yet in this test, so the folder must be made here before a link can
    // be placed in it.
    fs::create_directories(outputs);
    std::ofstream(root / "target.txt") << "keep";
    fs::create_symlink(root / "target.txt", outputs / "link.txt");
    // A link is refused outright: unlike an unusable name, it does not lead to a generated one,
    // and unlike an ordinary file of the same name, it is not replaced.
    EXPECT_EQ(ShellResultMapper::writeTemporaryOutput("overwritten", "link.txt", std::nullopt, outputs), std::nullopt);
    // Confirms that nothing was written through the link before the refusal.
    EXPECT_EQ(files::readFile(root / "target.txt"), "keep");
}

TEST_F(ShellResultMapperTest, AnOutputsFolderThatCannotBeMadeGivesNoFile) {
    std::ofstream(root / "blocker") << "a file where the folder should be";
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // the user's permissions. The failure must come back as an empty optional, not as an
    // exception.
    EXPECT_EQ(ShellResultMapper::writeTemporaryOutput("x", "a.txt", std::nullopt, root / "blocker" / "outputs"),
              std::nullopt);
}

}  // namespace
