/*
 * Checks the value types that actions hand back or are configured with: results and their popup
 * predicates, file payloads, key presses, configuration requests and error toasts. Most tests walk
 * a table of inputs and expected answers, with the row's name put in the trace. The tests share no
 * state; the two small builders at the top only shorten the tables of results.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ActionResult.hpp"
#include "Core/System/Localization.hpp"

namespace {

using namespace core;

// The last flag is the one that matters to the popup: with true the toast keeps it open, with
// false the popup may close.
ActionResult toast(bool keepVisible) {
    return result::Toast{
        StatusFeedback{"Done", StatusFeedback::Style::success, std::nullopt, false, keepVisible}};
}

ActionResult sequence(std::vector<ActionResult> results) { return result::Sequence{std::move(results)}; }

// Both predicates look into sequences at any depth. A sequence dismisses the popup only if it has
// elements and each of them dismisses; it contains a toast if at least one element does.
TEST(ActionResult, DismissAndToastPredicates) {
    const FileOutputPayload file("/tmp/out.png");
    struct Case {
        const char* name;
        ActionResult result;
        bool dismisses;
        bool hasToast;
    };
    // Copy followed by a kept toast gives false and true: the copy would close the popup, but the
    // toast holds it open. An empty sequence does not dismiss, so copy followed by an empty
    // sequence does not either. The toast three sequences deep is still found.
    const Case cases[] = {
        {"text stays for the result card", result::Text{"x"}, false, false},
        {"file stays for the result card", result::File{file}, false, false},
        {"failure", result::Failure{Error("Velloq.ActionError", 1, "bad")}, true, false},
        {"copy", result::Copy{"x"}, true, false},
        {"none", result::None{}, true, false},
        {"toast", toast(false), true, true},
        {"toast kept visible", toast(true), false, true},
        {"empty sequence", sequence({}), false, false},
        {"copy then paste", sequence({result::Copy{"a"}, result::Paste{"a"}}), true, false},
        {"copy then kept toast", sequence({result::Copy{"a"}, toast(true)}), false, true},
        {"copy then text", sequence({result::Copy{"a"}, result::Text{"a"}}), false, false},
        {"toast deep inside", sequence({result::Success{}, sequence({sequence({toast(false)})})}), true,
         true},
        {"empty sequence nested", sequence({result::Copy{"a"}, sequence({})}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.dismissesPopup(), c.dismisses);
        EXPECT_EQ(c.result.containsToast(), c.hasToast);
    }
}

// Shows that variant() can be handed to std::visit and leads to the stored payload with its own
// type.
TEST(ActionResult, ExhaustiveVisitReachesThePayload) {
    const ActionResult result = result::OpenURLInApp{*URL::parse("https://example.com"), "org.example.app"};
    // std::visit needs one return type for every alternative, so the lambda names std::string;
    // otherwise the literal in the other branch would give a different type.
    const std::string seen = std::visit(
        [](const auto& value) -> std::string {
            // The lambda is compiled for each alternative, so the member access must sit behind if
            // constexpr. decay_t removes the const reference, without which the type would never
            // match.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, result::OpenURLInApp>) {
                return value.appBundleIdentifier;
            } else {
                // An empty string makes the expectation below fail if the wrong alternative is
                // visited.
                return "";
            }
        },
        result.variant());
    EXPECT_EQ(seen, "org.example.app");
}

// A supplied name is reduced to its last path component, so it cannot point into another
// directory. When nothing usable remains, filename() is empty and displayName() takes the last
// component of the file's own path.
TEST(FileOutputPayload, FileNameIsOneSafeComponent) {
    struct Case {
        const char* name;
        std::optional<std::string> filename;
        std::optional<std::string> stored;
        std::string displayName;
    };
    // "dir/sub/" ignores the trailing slash and gives "sub". "a/.." ends in "..", which is refused
    // rather than resolved to "a", so the display name becomes "report.bin".
    const Case cases[] = {
        {"plain", "notes.txt", "notes.txt", "notes.txt"},
        {"parent traversal", "../notes.txt", "notes.txt", "notes.txt"},
        {"absolute path", "/etc/passwd", "passwd", "passwd"},
        {"trailing slash", "dir/sub/", "sub", "sub"},
        {"dot dot", "..", std::nullopt, "report.bin"},
        {"dot", ".", std::nullopt, "report.bin"},
        {"ends in dot dot", "a/..", std::nullopt, "report.bin"},
        {"empty", "", std::nullopt, "report.bin"},
        {"only a slash", "/", std::nullopt, "report.bin"},
        {"absent", std::nullopt, std::nullopt, "report.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileOutputPayload payload("/cache/outputs/report.bin", c.filename);
        EXPECT_EQ(payload.filename(), c.stored);
        EXPECT_EQ(payload.displayName(), c.displayName);
    }
}

// The MIME type decides first, in lower case; the extension is asked only when the type is absent,
// empty or says nothing about the kind.
TEST(FileOutputPayload, KindFromMimeTypeThenExtension) {
    struct Case {
        const char* name;
        std::optional<std::string> mimeType;
        std::string filename;
        std::string extension;
        FileOutputKind kind;
    };
    // HTML and RTF types settle on other before the extension is asked: "TEXT/HTML" with a.txt is
    // other, although txt alone means text. A type with a parameter is not recognised, so
    // "application/json; charset=utf-8" falls through, giving image for a.png and other for
    // a.json.
    const Case cases[] = {
        {"extension upper case", std::nullopt, "Report.PDF", "pdf", FileOutputKind::pdf},
        {"html mime lower-cased first", "TEXT/HTML", "a.txt", "txt", FileOutputKind::other},
        {"rtf mime", "application/rtf", "a.txt", "txt", FileOutputKind::other},
        {"pdf mime beats extension", "application/pdf", "a.png", "png", FileOutputKind::pdf},
        {"json mime is text", "application/json", "a.bin", "bin", FileOutputKind::text},
        {"markdown by text prefix", "text/markdown", "a.bin", "bin", FileOutputKind::text},
        {"svg by image prefix", "image/svg+xml", "a.bin", "bin", FileOutputKind::image},
        {"charset parameter falls to the extension", "application/json; charset=utf-8", "a.png", "png",
         FileOutputKind::image},
        {"charset parameter, unknown extension", "application/json; charset=utf-8", "a.json", "json",
         FileOutputKind::other},
        {"known data mime falls to the extension", "application/octet-stream", "a.txt", "txt",
         FileOutputKind::text},
        {"registry plain-text mime", "application/x-sh", "a.bin", "bin", FileOutputKind::text},
        {"empty mime counts as absent", "", "photo.JPEG", "jpeg", FileOutputKind::image},
        {"html extension", std::nullopt, "page.htm", "htm", FileOutputKind::other},
        {"source code extension", std::nullopt, "main.py", "py", FileOutputKind::text},
        {"unknown extension", std::nullopt, "a.xyz", "xyz", FileOutputKind::other},
        {"no extension", std::nullopt, "README", "", FileOutputKind::other},
        {"hidden file has no extension", std::nullopt, ".png", "", FileOutputKind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path has no extension, so what the next line reads can only come from the filename.
        const FileOutputPayload payload("/cache/outputs/x", c.filename, c.mimeType, true);
        // The extension is lower-cased and has no dot. A leading dot alone does not start one, so
        // ".png" has an empty extension and is not an image.
        EXPECT_EQ(payload.fileExtension(), c.extension);
        EXPECT_EQ(payload.kind(), c.kind);
        EXPECT_EQ(payload.isImage(), c.kind == FileOutputKind::image);
    }
}

// The text is split at plus signs: the last part is the key and the parts before it are modifiers,
// read without regard to case or surrounding white space. One bad part rejects the whole text
// instead of being skipped.
TEST(KeyPressSpec, ParsesManifestText) {
    using M = KeyPressSpec::KeyModifier;
    struct Case {
        const char* name;
        const char* text;
        std::optional<KeyPressSpec> expected;
    };
    // "cmd++k" has an empty part between the signs and is refused, as is "+k". The key keeps its
    // capitals, and modifiers keep their order and repeats, so "cmd+cmd+v" yields command twice.
    const Case cases[] = {
        {"short names", "cmd+shift+K", KeyPressSpec{"K", {M::command, M::shift}}},
        {"spaces and capitals", "Ctrl + Alt + delete", KeyPressSpec{"delete", {M::control, M::option}}},
        {"long names", "command+option+control+shift+a",
         KeyPressSpec{"a", {M::command, M::option, M::control, M::shift}}},
        {"repeated modifier kept", "cmd+cmd+v", KeyPressSpec{"v", {M::command, M::command}}},
        {"no plus is a bare key", " return ", KeyPressSpec{"return", {}}},
        {"empty key", "cmd+", std::nullopt},
        {"empty text", "", std::nullopt},
        {"white space only", " \n ", std::nullopt},
        {"unknown modifier", "hyper+k", std::nullopt},
        {"empty modifier", "cmd++k", std::nullopt},
        {"leading plus", "+k", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyPressSpec::fromManifestString(c.text), c.expected);
    }
}

TEST(ConfigurationRequest, EmptyRequestEqualsOneForTheSameAction) {
    const ConfigurationRequest request{"builtin.search", std::nullopt, {}};
    // Fields left out of the designated initializer must equal an explicit nullopt and an empty
    // list.
    EXPECT_EQ(request, ConfigurationRequest{.actionID = "builtin.search"});
    EXPECT_NE(request, (ConfigurationRequest{"builtin.search", std::nullopt, {"url"}}));
}

TEST(StatusFeedback, ErrorBecomesAnErrorToast) {
    // An error with a message of its own shows just that, without domain or code.
    const auto described = StatusFeedback::fromError(Error("Velloq.ActionError", 4, "Too much output."));
    EXPECT_EQ(described,
              (StatusFeedback{"Too much output.", StatusFeedback::Style::error, std::nullopt, false, false}));

    // With an empty message the toast falls back to a general sentence followed by the domain and
    // code. The expectation uses L as well, so it follows the language in use.
    const auto undescribed = StatusFeedback::fromError(Error("Velloq.ActionError", 7, ""));
    EXPECT_EQ(undescribed.style, StatusFeedback::Style::error);
    EXPECT_EQ(undescribed.message,
              L("The operation couldn’t be completed.") + " (Velloq.ActionError error 7.)");

    // An exception's what() is a developer's text, not a user-facing description.
    const auto foreign = StatusFeedback::fromError(std::runtime_error("vector::_M_range_check"));
    // A foreign exception has no domain or code to add, so the general sentence stands alone.
    EXPECT_EQ(foreign.message, L("The operation couldn’t be completed."));

    // The exception_ptr form must find the Error inside and use its message, not treat it as
    // foreign.
    const auto caught = StatusFeedback::fromError(std::make_exception_ptr(Error("D", 1, "Caught.")));
    EXPECT_EQ(caught.message, "Caught.");
}

}  // namespace
