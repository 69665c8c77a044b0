/*
 * Feeds small JSON manifests through the decoder into the validator and compares the texts of the
 * findings with literal lists, order included. Two channels are kept apart: validation issues make
 * a record invalid, while warnings about an output and result that do not fit leave it valid. Two
 * helpers turn findings into strings, so each table row is just JSON in and texts out. The later
 * tests look at the record itself, meaning its versions, its fingerprint and its verdict.
 */
#include <gtest/gtest.h>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Manifest/ManifestValidator.hpp"
#include "CoreTests/Manifest/ManifestTestSupport.hpp"

namespace core {
namespace {

// Takes whatever iterable of findings it is given, so issues and warnings share it. The order is
// kept, which lets a plain vector comparison catch a missing, surplus or reordered finding.
std::vector<std::string> descriptions(const auto& findings) {
    std::vector<std::string> out;
    for (const auto& finding : findings) out.push_back(finding.description());
    return out;
}

// Builds the manifest by splicing text, so `actionsJson` must be a complete JSON array and a
// non-empty `extra` must end in a comma. With "[]" and no extra the decoder sees {"id": "p",
// "name": "P", "actions": []}.
std::vector<std::string> issuesOf(const std::string& actionsJson, const std::string& extra = "") {
    const auto manifest = ExtensionManifestStore::decodeManifest(R"({"id": "p", "name": "P", )" + extra +
                                                                 R"("actions": )" + actionsJson + "}");
    return descriptions(ManifestValidator::shared().validate(manifest));
}

// Each row lists the full set of findings, so a check that starts firing on an unrelated row fails
// there. Positions in the texts count from zero and nest, as in actions[0].subActions[1] for the
// second member of the first action's group.
TEST(ManifestValidatorTest, ReportsIssuesWithTheirTexts) {
    struct Case {
        const char* name;
        std::string actions;
        std::vector<std::string> expected;
        // Starts empty so that most rows can leave it out; it carries manifest-level keys that go
        // in front of the actions.
        std::string extra = "";
    };
    // Identifiers and capabilities are compared after normalising. " a " collides with "a" and is
    // reported as "a", while "b" in the manifest's list does not collide with "b" in an action's
    // list. "Network" and " network " collapse into one finding, which sorts after "clipboard".
    // Manifest-level findings come ahead of those for actions, and an unknown kind yields that one
    // finding even when the script path and inline flag are also wrong.
    const Case cases[] = {
        {"valid url and js",
         R"([{"url": "https://x/{q}"}, {"type": " JS ", "scriptCode": "1", "inline": true}])",
         {}},
        {"unknown kind alone, other faults unchecked",
         R"([{"type": "python", "script": "../x", "inline": true}])",
         {R"(actions[0]: unknown action kind "python")"}},
        {"missing payload", R"([{}])", {R"(actions[0]: missing required field "url/script/scriptCode")"}},
        {"blank payload and blank type",
         R"([{"type": "  ", "url": " ", "scriptCode": "\n"}])",
         {R"(actions[0]: missing required field "url/script/scriptCode")"}},
        {"key press and shortcut",
         R"([{"type": "keys", "keyPress": " "}, {"type": "shortcut"}, {"type": "service"}])",
         {R"(actions[0]: missing required field "keyPress")",
          R"(actions[1]: missing required field "shortcutName")"}},
        {"empty group",
         R"([{"type": "group", "subActions": []}])",
         {R"(actions[0]: missing required field "subActions")"}},
        {"group member at its path",
         R"([{"type": "group", "subActions": [{"url": "u"}, {"type": "keyPress"}]}])",
         {R"(actions[0].subActions[1]: missing required field "keyPress")"}},
        {"sub-actions of a non-group are checked too",
         R"([{"url": "u", "subActions": [{"script": "/bin/sh"}]}])",
         {R"(actions[0].subActions[0]: script path escapes extension directory "/bin/sh")"}},
        {"secondary on js, not on applescript",
         R"([{"type": "js", "scriptCode": "1", "secondary": {"type": "copy"}},
             {"type": "applescript", "scriptCode": "1", "secondary": {"type": "copy"}}])",
         {"actions[0]: `secondary` is not supported on javascript actions; branch on "
          "`velloq.input.isSecondaryClick` in the script instead"}},
        {"inline on async js and on url",
         R"([{"type": "js", "scriptCode": "1", "async": true, "inline": true},
                                              {"url": "u", "inline": true}, {"url": "u", "inline": false}])",
         {R"(actions[0]: `inline: true` is only supported on synchronous javascript actions (kind "js"/"javascript" without "async: true"))",
          R"(actions[1]: `inline: true` is only supported on synchronous javascript actions (kind "js"/"javascript" without "async: true"))"}},
        {"duplicate options per list",
         R"([{"url": "u", "options": [{"id": "a", "label": "A", "type": "t"}, {"id": " a ", "label": "A", "type": "t"},
                                       {"id": "b", "label": "B", "type": "t"}]}])",
         {R"(options: duplicate option identifier "b")", R"(actions[0]: duplicate option identifier "a")"},
         R"("options": [{"id": "b", "label": "B", "type": "t"}, {"id": "b\n", "label": "B", "type": "t"}], )"},
        {"capabilities sorted, repeats once",
         R"([])",
         {R"(manifest: unknown capability "clipboard")", R"(manifest: unknown capability "network")"},
         R"("capabilities": ["Network", " network ", "clipboard"], )"},
        {"issue order within one action",
         R"([{"type": "js", "secondary": {"type": "x"}, "inline": true, "async": true,
              "options": [{"id": "o", "label": "L", "type": "t"}, {"id": "o", "label": "L", "type": "t"}],
              "script": "a:b"}])",
         {R"(actions[0]: `secondary` is not supported on javascript actions; branch on `velloq.input.isSecondaryClick` in the script instead)",
          R"(actions[0]: `inline: true` is only supported on synchronous javascript actions (kind "js"/"javascript" without "async: true"))",
          R"(actions[0]: duplicate option identifier "o")",
          R"(actions[0]: script path escapes extension directory "a:b")"}},
    };
    for (const auto& c : cases) {
        // Names the failing row in the output; the non-fatal expectation lets the remaining rows
        // still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(issuesOf(c.actions, c.extra), c.expected);
    }
    // The empty capability normalises to "" and is reported like any other.
    EXPECT_EQ(issuesOf("[]", R"("capabilities": ["", " "], )"),
              std::vector<std::string>{R"(manifest: unknown capability "")"});
}

// A path finding quotes the script exactly as written, so a value of two spaces comes back as two
// spaces between the quotes.
TEST(ManifestValidatorTest, JudgesScriptPaths) {
    // These actions have no url, so the rows also show that a script alone is enough payload.
    // Blanks around " run.sh " do not make it fail.
    for (const char* script : {"./run.sh", "lib/run.sh", " run.sh "}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(issuesOf(std::string(R"([{"script": ")") + script + R"("}])"), std::vector<std::string>{});
    }
    // The url here supplies a payload whatever the script holds, so an empty or blank script
    // yields the path finding and nothing else. "." and "a/.." are refused because they name the
    // folder itself instead of something in it.
    for (const char* script : {"../run.sh", "/bin/sh", "~/run.sh", "a:b", ".", "a/..", "", "  "}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(
            issuesOf(std::string(R"([{"url": "u", "script": ")") + script + R"("}])"),
            std::vector<std::string>{std::string(R"(actions[0]: script path escapes extension directory ")") +
                                     script + "\""});
    }
}

TEST(ManifestValidatorTest, KnownCapabilitiesPass) {
    // Uses its own schema version and a gate that knows just "network", so the result does not
    // hang on what the shared validator is configured with.
    const ManifestValidator validator("3", ManifestCapabilityGate{{"network"}});
    const auto manifest = ExtensionManifestStore::decodeManifest(
        R"({"id": "p", "name": "P", "capabilities": [" Network", "files"], "version": "1.2"})");
    // Passing nullopt for the bytes leaves the fingerprint empty. " Network" passes the gate once
    // trimmed and lowercased, so "files" is the one capability left to report.
    const auto record = validator.validate(manifest, std::nullopt);
    EXPECT_EQ(descriptions(record.issues),
              std::vector<std::string>{R"(manifest: unknown capability "files")"});
    // The schema version comes from the validator's constructor and the declared version from the
    // manifest; the differing values "3" and "1.2" would expose a mix-up.
    EXPECT_EQ(record.schemaVersion, "3");
    EXPECT_EQ(record.declaredVersion, "1.2");
    EXPECT_EQ(record.fingerprint, "");
    EXPECT_FALSE(record.isValid());
}

// An action's own output wins over the inherited one, and an inline script counts as text. The
// fallback named in the warning follows the output: none for none, paste-or-copy for text, preview
// for file. In the last row the first sub-action declares no output, so its paste is judged
// against the parent's file and reported.
TEST(ManifestValidatorTest, WarnsAboutOutputAndResultThatDoNotFit) {
    struct Case {
        const char* name;
        const char* manifest;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"manifest pair",
         R"({"id": "p", "name": "P", "output": "none", "result": "copy"})",
         {R"(manifest: incompatible output "none" and result "copy"; dropping result and defaulting to none)"}},
        {"inherited output",
         R"({"id": "p", "name": "P", "output": "text", "actions": [{"url": "u", "result": "save"}]})",
         {R"(actions[0]: incompatible output "text" and result "save"; dropping result and defaulting to paste-or-copy)"}},
        {"own output",
         R"({"id": "p", "name": "P", "output": "text", "actions": [{"url": "u", "output": "file", "result": "paste"}]})",
         {R"(actions[0]: incompatible output "file" and result "paste"; dropping result and defaulting to preview)"}},
        {"inline counts as text",
         R"({"id": "p", "name": "P", "actions": [{"type": "js", "scriptCode": "1", "inline": true, "result": "open"}]})",
         {R"(actions[0]: incompatible output "text" and result "open"; dropping result and defaulting to paste-or-copy)"}},
        {"no output anywhere",
         R"({"id": "p", "name": "P", "actions": [{"url": "u", "result": "open"}]})",
         {}},
        {"sub-action inherits the parent's output, not its result",
         R"({"id": "p", "name": "P", "actions": [{"url": "u", "output": "file", "result": "save",
             "subActions": [{"url": "v", "result": "paste"}, {"url": "w"}]}]})",
         {R"(actions[0].subActions[0]: incompatible output "file" and result "paste"; dropping result and defaulting to preview)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto manifest = ExtensionManifestStore::decodeManifest(c.manifest);
        EXPECT_EQ(descriptions(ManifestValidator::sharedWarnings(manifest)), c.expected);
        // A misfit is only a warning: the same manifest must still validate without issues.
        EXPECT_TRUE(ManifestValidator::shared().validate(manifest, "").isValid());
    }
}

// The fingerprint follows the bytes handed in, not the decoded manifest: one manifest gives
// different values for an empty view and for "abc".
TEST(ManifestValidatorTest, RecordsTheFingerprintOfTheBytes) {
    const std::string bytes = R"({"id": "p", "name": "P", "version": "2"})";
    const auto manifest = ExtensionManifestStore::decodeManifest(bytes);
    // An empty view still counts as supplied bytes and gets a full fingerprint, unlike nullopt,
    // which leaves the field empty.
    EXPECT_EQ(ManifestValidator::shared().validate(manifest, std::string_view()).fingerprint,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ManifestValidator::shared().validate(manifest, std::string_view("abc")).fingerprint,
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto record = ManifestValidator::shared().validate(manifest, bytes);
    // Both versions read "2" here, one from the shared validator and one from the manifest, so
    // this pair cannot show which is which.
    EXPECT_EQ(record.schemaVersion, "2");
    EXPECT_EQ(record.declaredVersion, "2");
    EXPECT_TRUE(record.isValid());
    EXPECT_EQ(record.fingerprint.size(), 64u);
}

}  // namespace
}  // namespace core
