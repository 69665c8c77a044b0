/*
 * Pins the words a manifest may use and how they combine. Action kinds can be read leniently, with
 * aliases, or strictly by raw value, and the tests hold both readings against each other. For
 * outputs and deliveries they check which pairs fit, what replaces a missing or unfitting
 * delivery, and how the declarations of an action and its manifest merge into one effective pair.
 */
#include <gtest/gtest.h>

#include "Core/Extensions/Manifest/ExtensionActionKind.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"
#include "Core/Extensions/Manifest/ExtensionOutputContract.hpp"

namespace core {
namespace {

using Kind = ExtensionActionKind;
using Out = ExtensionOutputKind;
using R = ExtensionResultDelivery;

// Recognition ignores case and surrounding whitespace but not characters inside the word, so " \n
// JavaScript\t\n" matches while "java script" and "key-press" do not.
TEST(ExtensionActionKindTest, RecognisesTextsAndAliases) {
    struct Case {
        const char* text;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {" \n JavaScript\t\n", Kind::js},
        {"SHELL", Kind::shellInline},
        {"SCRIPT", Kind::scriptFile},
        {"text", Kind::textSnippet},
        {"KeyboardShortcut", Kind::shortcut},
        {"subActions", Kind::group},
        {"urlTemplate", Kind::url},
        {"servicemenu", Kind::service},
        {"keys", Kind::keyPress},
        {"search", Kind::webSearch},
        {"web", Kind::webSearch},
        {"snippet", Kind::textSnippet},
        {"applescript", Kind::applescript},
        {"shellInline", Kind::shellInline},
        {"scriptFile", Kind::scriptFile},
        {"java script", std::nullopt},
        {"key-press", std::nullopt},
        {"python", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extensionActionKind::recognizing(c.text), c.expected);
        // The forgiving variant answers url wherever recognition finds nothing, so "python" and
        // the empty text are both expected as url here.
        EXPECT_EQ(extensionActionKind::fromRawType(c.text), c.expected.value_or(Kind::url));
    }
    // Walks the full list of kinds so that a newly added one must survive all three round trips:
    // lenient recognition, strict raw lookup and JSON.
    for (auto kind : kAllExtensionActionKinds) {
        SCOPED_TRACE(std::string(toRaw(kind)));
        EXPECT_EQ(extensionActionKind::recognizing(toRaw(kind)), kind);
        EXPECT_EQ(fromRaw<Kind>(toRaw(kind)), kind);
        EXPECT_EQ(extensionActionKindFromJson(toJson(kind)), kind);
    }
}

// Raw lookup is exact, with neither case folding nor aliases: "shell" fails here although
// recognition accepts it. JSON decoding is as strict but throws instead of returning nullopt.
TEST(ExtensionActionKindTest, RawValuesAndRecognitionChecks) {
    EXPECT_EQ(fromRaw<Kind>("shellInline"), Kind::shellInline);
    EXPECT_EQ(fromRaw<Kind>("shellinline"), std::nullopt);
    EXPECT_EQ(fromRaw<Kind>("shell"), std::nullopt);
    EXPECT_THROW(extensionActionKindFromJson(json::Json("javascript")), Error);

    // An absent or blank type counts as recognised even though recognition maps blank text to no
    // kind. This separates a type left out from one that is wrong, such as "python".
    EXPECT_TRUE(extensionActionKind::isRecognized(std::nullopt));
    EXPECT_TRUE(extensionActionKind::isRecognized("   "));
    EXPECT_TRUE(extensionActionKind::isRecognized(" Group "));
    EXPECT_FALSE(extensionActionKind::isRecognized("python"));
}

// Tries each listed output against the full list of deliveries, so wrongly accepted pairs fail as
// well as wrongly refused ones.
TEST(ExtensionOutputContractTest, CompatibilityAndDefaults) {
    // Taken from the enum's own list, so a delivery added later is expected to fit dynamic and no
    // other output until the table says so.
    const std::vector<R> all(kAllExtensionResultDeliveries.begin(), kAllExtensionResultDeliveries.end());
    const std::map<Out, std::vector<R>> fitting = {
        {Out::text, {R::preview, R::paste, R::copy, R::pasteOrCopy}},
        {Out::file, {R::preview, R::copy, R::open, R::save}},
        {Out::none, {}},
        {Out::dynamic, all},
    };
    for (const auto& [output, deliveries] : fitting) {
        for (auto result : all) {
            SCOPED_TRACE(std::string(toRaw(output)) + "/" + std::string(toRaw(result)));
            const bool expected = std::find(deliveries.begin(), deliveries.end(), result) != deliveries.end();
            EXPECT_EQ(ExtensionOutputContract::isCompatible(output, result), expected);
        }
    }
    EXPECT_EQ(ExtensionOutputContract::defaultResult(Out::text), R::pasteOrCopy);
    EXPECT_EQ(ExtensionOutputContract::defaultResult(Out::file), R::preview);
    EXPECT_EQ(ExtensionOutputContract::defaultResult(Out::dynamic), R::preview);
    // With no output there is nothing to deliver, hence no default at all.
    EXPECT_EQ(ExtensionOutputContract::defaultResult(Out::none), std::nullopt);
    // Runs the other way, from a delivery to the output it implies, for declarations that name no
    // output.
    EXPECT_EQ(ExtensionOutputContract::inferredOutput(R::save), Out::file);
    EXPECT_EQ(ExtensionOutputContract::inferredOutput(R::open), Out::file);
    EXPECT_EQ(ExtensionOutputContract::inferredOutput(R::copy), Out::text);

    EXPECT_EQ(fromRaw<R>("paste-or-copy"), R::pasteOrCopy);
    // "pasteOrCopy" is the enumerator's spelling, not the raw text "paste-or-copy"; the other
    // texts show that case and a leading blank matter.
    for (const char* text : {"pasteOrCopy", "Preview", "TEXT", " text"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fromRaw<R>(text), std::nullopt);
        EXPECT_EQ(fromRaw<Out>(text), std::nullopt);
    }
}

// Inline true forces text; otherwise the output comes from the action, then the manifest, then the
// delivery, and ends at none. The delivery comes from the action, then the manifest, and gives way
// to the output's default if it does not fit. For example, output file with an inherited paste
// becomes file with preview.
TEST(ExtensionOutputContractTest, ResolvesTheEffectivePair) {
    using O = std::optional<Out>;
    using D = std::optional<R>;
    struct Case {
        const char* name;
        O output;
        D result;
        O manifestOutput;
        D manifestResult;
        std::optional<bool> isInline;
        // The last member is true when a declared delivery was dropped as unfitting; filling in a
        // default where none was declared leaves it false.
        ExtensionOutputContract::Effective expected;
    };
    const Case cases[] = {
        {"nothing declared", {}, {}, {}, {}, {}, {Out::none, {}, false}},
        {"manifest save only", {}, {}, {}, R::save, {}, {Out::file, R::save, false}},
        {"action copy only", {}, R::copy, {}, {}, {}, {Out::text, R::copy, false}},
        {"file with manifest paste", Out::file, {}, {}, R::paste, {}, {Out::file, R::preview, true}},
        {"none with a delivery", Out::none, R::copy, {}, {}, {}, {Out::none, {}, true}},
        {"none alone", Out::none, {}, {}, {}, {}, {Out::none, {}, false}},
        {"inline overrides file/open", Out::file, R::open, {}, {}, true, {Out::text, R::pasteOrCopy, true}},
        {"inline with nothing", {}, {}, {}, {}, true, {Out::text, R::pasteOrCopy, false}},
        {"inline false counts as absent", {}, {}, {}, {}, false, {Out::none, {}, false}},
        {"own output beats manifest's",
         Out::text,
         {},
         Out::file,
         R::save,
         {},
         {Out::text, R::pasteOrCopy, true}},
        {"own delivery beats manifest's", {}, R::copy, Out::file, R::save, {}, {Out::file, R::copy, false}},
        {"dynamic keeps its delivery", Out::dynamic, R::save, {}, {}, {}, {Out::dynamic, R::save, false}},
        {"dynamic alone previews", Out::dynamic, {}, {}, {}, {}, {Out::dynamic, R::preview, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtensionOutputContract::resolveEffective(c.output, c.result, c.manifestOutput,
                                                            c.manifestResult, c.isInline),
                  c.expected);
    }

    // The manifest's save reaches an action whose own output is text, does not fit, and is
    // replaced by paste-or-copy with the flag set.
    ExtensionMetadata package = ExtensionMetadata::make({.identifier = "p", .name = "P", .result = R::save});
    const ExtensionActionMetadata action{.output = Out::text};
    EXPECT_EQ(ExtensionOutputContract::resolveEffective(action, &package),
              (ExtensionOutputContract::Effective{Out::text, R::pasteOrCopy, true}));
    // A null package contributes no declarations, so the same default is reached without anything
    // being dropped.
    EXPECT_EQ(ExtensionOutputContract::resolveEffective(action, nullptr),
              (ExtensionOutputContract::Effective{Out::text, R::pasteOrCopy, false}));
}

}  // namespace
}  // namespace core
