/*
 * Pins down how manifest JSON becomes package, action, option, toast and secondary declarations,
 * and how these are written back in one canonical form. Old and alternative key spellings are
 * accepted on reading; some faults are ignored and others raise an Error with a fixed message.
 * Plain texts such as name and title are resolved from their localized maps under the current
 * default locale, so the fixture sets that to en_US. Tables pair JSON with the expected value or
 * message, and round trips check that encoding agrees with decoding.
 */
#include <gtest/gtest.h>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"
#include "CoreTests/Manifest/ManifestTestSupport.hpp"

namespace core {
namespace {

using json::Json;
using Map = LocalizedStringValue::Map;
using testsupport::manifestRejection;

// Goes through the store's text entry point, so parsing and the byte-order mark are covered along
// with the mapping of keys.
ExtensionMetadata decode(const std::string& text) { return ExtensionManifestStore::decodeManifest(text); }

class ManifestDecodingTest : public ::testing::Test {
  protected:
    // Without a fixed locale the expected name and title values would depend on the machine that
    // runs the tests.
    testsupport::ScopedDefaultLocale locale_{"en_US"};
};

// Covers input that is tolerated: alternative keys, nulls, and wrong types in fields whose faults
// are ignored. Whole structures are compared, so a field that is filled unexpectedly fails a case
// as well.
TEST_F(ManifestDecodingTest, DecodesLenientForms) {
    struct Case {
        const char* name;
        std::string json;
        // Aggregate initialization derives nothing, so a case has to spell out both name and
        // localizedName, even where one follows from the other.
        ExtensionMetadata expected;
    };
    // Different ids show which key supplied the list: entryA comes from action and entryB from
    // Actions.
    const ExtensionActionMetadata entryA{.id = "a"};
    const ExtensionActionMetadata entryB{.id = "b"};
    // A null counts as absent, so the next spelling is tried: null actions give way to Actions. A
    // malformed actions list is dropped as a whole, even if one entry is good, and then action is
    // consulted but not Actions. For output, the string "Text" ends the search although it is not
    // a known value, whereas the number 7 for result moves on to Result. A keywords string splits
    // at commas and spaces but not at tabs, and " ," gives an empty list, not an absent one.
    const Case cases[] = {
        {"id, Name and empty Actions",
         R"({"id": "p", "Name": "Tool", "Actions": []})",
         {.identifier = "p", .name = "Tool", .localizedName = LocalizedStringValue("Tool")}},
        {"Identifier alone",
         R"({"Identifier": "p", "name": "T"})",
         {.identifier = "p", .name = "T", .localizedName = LocalizedStringValue("T")}},
        {"identifier beats id",
         R"({"identifier": "p", "id": 3, "name": "T"})",
         {.identifier = "p", .name = "T", .localizedName = LocalizedStringValue("T")}},
        {"empty name map",
         R"({"id": "p", "name": {}})",
         {.identifier = "p", .name = "", .localizedName = LocalizedStringValue(Map{})}},
        {"unreadable name, Name used",
         R"({"id": "p", "name": 3, "Name": "Tool"})",
         {.identifier = "p", .name = "Tool", .localizedName = LocalizedStringValue("Tool")}},
        {"name merged with nameLocales",
         R"({"id": "p", "name": "Tool", "nameLocales": {"de": "Werkzeug"}})",
         {.identifier = "p",
          .name = "Tool",
          .localizedName =
              LocalizedStringValue(Map{{"default", "Tool"}, {"en", "Tool"}, {"de", "Werkzeug"}})}},
        {"names alone",
         R"({"id": "p", "nameLocales": 1, "names": {"en": "Tool"}})",
         {.identifier = "p", .name = "Tool", .localizedName = LocalizedStringValue(Map{{"en", "Tool"}})}},
        {"description, author, version and the rest",
         R"({"id": "p", "name": "T", "Description": "D", "descriptions": {"de": "B"}, "author": "Ann",
             "version": "1.0", "capabilities": ["net"], "minVelloqVersion": "2.0.0", "Options": [],
             "output": "file", "Result": "save", "unknown": {"x": 1}})",
         {.identifier = "p",
          .name = "T",
          .localizedName = LocalizedStringValue("T"),
          .description = "D",
          .localizedDescription = LocalizedStringValue(Map{{"default", "D"}, {"en", "D"}, {"de", "B"}}),
          .author = "Ann",
          .options = std::vector<ExtensionOptionMetadata>{},
          .version = "1.0",
          .capabilities = std::vector<std::string>{"net"},
          .minVelloqVersion = "2.0.0",
          .output = ExtensionOutputKind::file,
          .result = ExtensionResultDelivery::save}},
        {"ignored faults",
         R"({"id": "p", "name": "T", "author": 3, "description": 4, "keywords": [1],
                               "output": "Text", "Output": "text", "result": 7, "Result": "copy"})",
         {.identifier = "p",
          .name = "T",
          .localizedName = LocalizedStringValue("T"),
          .result = ExtensionResultDelivery::copy}},
        {"nulls are absent",
         R"({"id": "p", "name": "T", "author": null, "version": null, "options": null,
                                 "Options": [], "capabilities": null})",
         {.identifier = "p",
          .name = "T",
          .localizedName = LocalizedStringValue("T"),
          .options = std::vector<ExtensionOptionMetadata>{}}},
        {"malformed actions fall back to action",
         R"({"id": "p", "name": "T", "actions": [{"icon": 1}],
                                                     "Actions": [{"id": "b"}], "action": {"id": "a"}})",
         {.identifier = "p", .name = "T", .localizedName = LocalizedStringValue("T"), .actions = {entryA}}},
        {"malformed actions without action",
         R"({"id": "p", "name": "T", "actions": [{"id": "a"}, 3]})",
         {.identifier = "p", .name = "T", .localizedName = LocalizedStringValue("T")}},
        {"actions not a list",
         R"({"id": "p", "name": "T", "actions": {"id": "a"}})",
         {.identifier = "p", .name = "T", .localizedName = LocalizedStringValue("T")}},
        {"null actions, Actions used",
         R"({"id": "p", "name": "T", "actions": null, "Actions": [{"id": "b"}]})",
         {.identifier = "p", .name = "T", .localizedName = LocalizedStringValue("T"), .actions = {entryB}}},
        {"keywords string",
         R"({"id": "p", "name": "T", "keywords": "one, two,,three\tfour"})",
         {.identifier = "p",
          .name = "T",
          .localizedName = LocalizedStringValue("T"),
          .keywords = std::vector<std::string>{"one", "two", "three\tfour"}}},
        {"empty keywords string",
         R"({"id": "p", "name": "T", "keywords": " ,"})",
         {.identifier = "p",
          .name = "T",
          .localizedName = LocalizedStringValue("T"),
          .keywords = std::vector<std::string>{}}},
        {"byte-order mark",
         "\xEF\xBB\xBF{\"id\": \"p\", \"name\": \"T\"}",
         {.identifier = "p", .name = "T", .localizedName = LocalizedStringValue("T")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the complete metadata, so a fault that should be ignored must leave its field
        // at nullopt.
        EXPECT_EQ(decode(c.json), c.expected);
    }
}

// Decoding stops at the first fault, and the message depends on the order of the checks: {"id":
// ["p"]} also lacks a name, but the identifier is reported.
TEST_F(ManifestDecodingTest, RejectsWithTheFirstFault) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Null identifiers are treated as missing, and the message then names the key Identifier
    // whichever spelling was given. A wrong type is reported under the spelling that was found. An
    // empty nameLocales does not count as a name, although an empty map under name itself does.
    // Faults inside an option reach the caller with the option's own message, unlike faults inside
    // actions, which are ignored.
    const Case cases[] = {
        {R"({"identifier": "p"})", "Missing required key: name"},
        {R"({"id": "p", "name": 3})", "Missing required key: name"},
        {R"({"id": "p", "nameLocales": {}})", "Missing required key: name"},
        {R"({"name": "T"})", "Missing value for key \"Identifier\"."},
        {R"({"identifier": null, "id": null, "name": "T"})", "Missing value for key \"Identifier\"."},
        {R"({"identifier": 3, "name": "T"})", "Expected a string for \"identifier\" but found another type."},
        {R"({"id": ["p"]})", "Expected a string for \"id\" but found another type."},
        {R"({"id": "p", "name": "T", "version": 3})",
         "Expected a string for \"version\" but found another type."},
        {R"({"id": "p", "name": "T", "capabilities": "net"})",
         "Expected an array of strings for \"capabilities\" but found another type."},
        {R"({"id": "p", "name": "T", "minVelloqVersion": 2})",
         "Expected a string for \"minVelloqVersion\" but found another type."},
        {R"({"id": "p", "name": "T", "options": [{"id": "o", "label": "L", "type": "string", "default": true}]})",
         "Expected a string for \"default\" but found another type."},
        {R"({"id": "p", "name": "T", "Options": [{"id": "o", "type": "string"}]})",
         "Missing required key: label"},
        {R"({"id": "p", "name": "T", "options": {}})",
         "Expected an array for \"options\" but found another type."},
        {"[1]", "Expected an object for \"manifest\" but found another type."},
        {"{\"id\": \"p\",", "The data is not valid JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The exact text is compared, so rewording a message means changing this table too.
        EXPECT_EQ(manifestRejection(c.json), c.message);
    }
}

TEST_F(ManifestDecodingTest, NameFollowsTheLocaleCurrentAtDecoding) {
    const char* text = R"({"id": "p", "name": "Tool", "nameLocales": {"de": "Werkzeug"}})";
    EXPECT_EQ(decode(text).name, "Tool");
    // Hides the effect of the fixture's en_US for the rest of the test. The same text then decodes
    // to another name, because the plain name is chosen at decoding time.
    testsupport::ScopedDefaultLocale german("de_DE");
    EXPECT_EQ(decode(text).name, "Werkzeug");
}

TEST_F(ManifestDecodingTest, EncodesTheCanonicalForm) {
    // The actions key is written even for an empty list, while absent optional fields are left
    // out.
    EXPECT_EQ(ExtensionMetadata::make({.identifier = "p", .name = "Tool"}).toJson(),
              Json::parse(R"({"identifier": "p", "name": "Tool", "actions": []})"));
    EXPECT_EQ(decode(R"({"id": "p", "name": {}})").toJson(),
              Json::parse(R"({"identifier": "p", "name": "", "actions": []})"));
    // A name with a single language is written as the plain resolved string, so the key de is lost
    // in the output.
    EXPECT_EQ(decode(R"({"id": "p", "name": {"de": "Werkzeug"}})").toJson(),
              Json::parse(R"({"identifier": "p", "name": "Werkzeug", "actions": []})"));

    // Uses old spellings throughout: a single action, a keywords string and the option's nested
    // Options list. Encoding has to turn all of them into the current keys.
    const auto full = decode(R"({"Identifier": "p", "Name": "Tool", "names": {"de": "Werkzeug"},
        "Description": "D", "author": "A", "action": {"identifier": "a", "Title": "T"},
        "Options": [{"id": "o", "Label": "L", "Type": "string", "Options": ["x"]}], "version": "1",
        "capabilities": [], "minVelloqVersion": "1.0.0", "keywords": "k1 k2", "Output": "text", "Result": "copy"})");
    // Merging Tool with the German entry yields default, en and de, which is why name becomes an
    // object while description stays a string. The action is written with id but the option with
    // identifier.
    const auto expected = Json::parse(R"({"identifier": "p",
        "name": {"default": "Tool", "en": "Tool", "de": "Werkzeug"}, "description": "D", "author": "A",
        "actions": [{"id": "a", "title": "T"}],
        "options": [{"identifier": "o", "label": "L", "type": "string", "values": ["x"]}], "version": "1",
        "capabilities": [], "minVelloqVersion": "1.0.0", "keywords": ["k1", "k2"], "output": "text",
        "result": "copy"})");
    EXPECT_EQ(full.toJson(), expected);
    // The canonical form must decode to the same value; otherwise saving and loading would change
    // a manifest.
    EXPECT_EQ(ExtensionMetadata::fromJson(full.toJson()), full);
}

TEST_F(ManifestDecodingTest, ConstructorDerivesLocalizedTexts) {
    const auto plain = ExtensionMetadata::make({.identifier = "p", .name = "Tool", .description = "D"});
    // A plain text given alone is copied into its localized counterpart.
    EXPECT_EQ(plain.localizedName, LocalizedStringValue("Tool"));
    EXPECT_EQ(plain.localizedDescription, LocalizedStringValue("D"));
    const auto onlyLocalized = ExtensionMetadata::make(
        {.identifier = "p", .name = "Tool", .localizedDescription = LocalizedStringValue(Map{{"de", "B"}})});
    // The reverse does not hold for the package description: with a localized text alone, the
    // plain one stays absent. Action titles behave differently, as
    // EntryConstructorDerivesTextPairs shows.
    EXPECT_EQ(onlyLocalized.description, std::nullopt);
    EXPECT_EQ(ExtensionMetadata::make({.identifier = "p", .name = "Tool"}).localizedDescription,
              std::nullopt);
}

TEST_F(ManifestDecodingTest, DecodesActionEntries) {
    using Entry = ExtensionActionMetadata;
    struct Case {
        const char* name;
        const char* json;
        // Both halves of a text pair are listed, because this initialization does not go through
        // make and so derives neither from the other.
        Entry expected;
    };
    // For an action id wins over identifier, the opposite of the package level. An unreadable
    // title falls through to Title, and without one the title is simply absent. The key
    // sub-actions counts when subActions is missing, so the entry y is ignored beside x. Unknown
    // words for output and result, such as "File" or "pasteOrCopy", leave those fields empty
    // instead of raising an error.
    const Case cases[] = {
        {"empty object", "{}", Entry{}},
        {"identifier alone", R"({"identifier": "a"})", Entry{.id = "a"}},
        {"id beats identifier", R"({"id": "a", "identifier": "b"})", Entry{.id = "a"}},
        {"unreadable title, Title used", R"({"title": 3, "Title": "T"})",
         Entry{.title = "T", .localizedTitle = LocalizedStringValue("T")}},
        {"unreadable title alone", R"({"title": 3})", Entry{}},
        {"titles only", R"({"titles": {"en": "E", "de": "D"}})",
         Entry{.title = "E", .localizedTitle = LocalizedStringValue(Map{{"en", "E"}, {"de", "D"}})}},
        {"legacy keys",
         R"({"Icon": "star", "Script": "run.sh", "URL": "https://x", "Regular Expression": "^a"})",
         Entry{.icon = "star", .script = "run.sh", .url = "https://x", .regex = "^a"}},
        {"sub-actions used only without subActions", R"({"type": "group", "subActions": [{"id": "x"}],
                                                         "sub-actions": [{"id": "y"}]})",
         Entry{.type = "group", .subActions = std::vector<Entry>{Entry{.id = "x"}}}},
        {"sub-actions", R"({"sub-actions": [{"id": "y"}]})",
         Entry{.subActions = std::vector<Entry>{Entry{.id = "y"}}}},
        {"every single key",
         R"({"type": "js", "scriptCode": "1", "requirements": {"regex-negated": true}, "async": false,
             "options": [], "keyPress": "cmd+c", "serviceName": "S", "shortcutName": "Sh", "menuRelevance": "^x",
             "loading": true, "loadingMessage": "Wait", "loadingMessageLocales": {"de": "Warte"},
             "secondary": {"type": "copy", "value": "v"}, "toast": {"message": "Done", "style": "success"},
             "secondary-toast": {"messages": {"en": "Copied"}}, "keywords": ["k"], "inline": true,
             "Output": "text", "result": "paste"})",
         Entry{.type = "js",
               .scriptCode = "1",
               .requirements = ActionRequirements{.regexNegated = true},
               .isAsync = false,
               .options = std::vector<ExtensionOptionMetadata>{},
               .keyPress = "cmd+c",
               .serviceName = "S",
               .shortcutName = "Sh",
               .menuRelevance = "^x",
               .loading = true,
               .loadingMessage = "Wait",
               .localizedLoadingMessage =
                   LocalizedStringValue(Map{{"default", "Wait"}, {"en", "Wait"}, {"de", "Warte"}}),
               .secondary = ExtensionSecondaryDeclaration{"copy", "v", std::nullopt},
               .toast = ExtensionToastDeclaration::make("Done", "success"),
               .secondaryToast =
                   ExtensionToastDeclaration{"Copied", LocalizedStringValue(Map{{"en", "Copied"}})},
               .keywords = std::vector<std::string>{"k"},
               .isInline = true,
               .output = ExtensionOutputKind::text,
               .result = ExtensionResultDelivery::paste}},
        {"ignored faults",
         R"({"loadingMessage": 1, "keywords": 2, "output": "File", "result": "pasteOrCopy"})", Entry{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Entry::fromJson(Json::parse(c.json)), c.expected);
    }
    // The kind is worked out from the raw type: a missing type and the unknown "python" both count
    // as url, and "Snippet" maps to textSnippet.
    EXPECT_EQ(Entry{}.kind(), ExtensionActionKind::url);
    EXPECT_EQ(Entry{.type = "Snippet"}.kind(), ExtensionActionKind::textSnippet);
    EXPECT_EQ(Entry{.type = "python"}.kind(), ExtensionActionKind::url);
    // Unset fields are left out, so an empty entry encodes as an empty object.
    EXPECT_EQ(Entry{}.toJson(), Json::object());
}

TEST_F(ManifestDecodingTest, RejectsActionEntries) {
    // These faults throw when an entry is decoded directly, whereas a package manifest drops its
    // whole actions list instead. Types are not converted: "true" is no boolean for async, nor is
    // 1 for inline or 0 for loading. A fault in a sub-action, requirement, toast, secondary or
    // option fails the entry that holds it, and a toast without a message or a secondary without a
    // type is incomplete.
    const char* rejected[] = {
        R"({"icon": 1})",
        R"({"id": 2})",
        R"({"async": "true"})",
        R"({"inline": 1})",
        R"({"loading": 0})",
        R"({"subActions": [{"icon": 1}]})",
        R"({"sub-actions": [3]})",
        R"({"requirements": {"appsMode": "Deny"}})",
        R"({"secondary": {"value": "v"}})",
        R"({"secondary": {"type": "copy", "message": 3}})",
        R"({"toast": {"style": "info"}})",
        R"({"toast": {"message": "m", "style": 1}})",
        R"({"secondaryToast": "Done"})",
        R"({"options": [{"id": "o", "label": "L"}]})",
        R"({"type": 1})",
        R"(["not an entry"])",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ExtensionActionMetadata::fromJson(Json::parse(text)), Error);
    }

    // Hostile nesting is refused instead of exhausting the stack.
    std::string deep = "{}";
    // Wraps from the inside out, so the innermost object ends up 200 levels deep, beyond the
    // limit.
    for (int i = 0; i < 200; ++i) deep = R"({"subActions": [)" + deep + "]}";
    EXPECT_THROW(ExtensionActionMetadata::fromJson(Json::parse(deep)), Error);
    std::string allowed = "{}";
    // Exactly kMaxNesting wraps around the innermost entry must still be accepted, which fixes the
    // upper edge of the permitted range.
    for (int i = 0; i < ExtensionActionMetadata::kMaxNesting; ++i)
        allowed = R"({"subActions": [)" + allowed + "]}";
    EXPECT_NO_THROW(ExtensionActionMetadata::fromJson(Json::parse(allowed)));
}

TEST_F(ManifestDecodingTest, EncodesActionEntries) {
    using Entry = ExtensionActionMetadata;
    const auto decoded =
        Entry::fromJson(Json::parse(R"({"identifier": "a", "Title": "T", "titles": {"de": "D"},
        "Script": "run.sh", "secondary-toast": {"message": "m"}, "keywords": "x y", "inline": false})"));
    // An explicit false for inline is kept, since it differs from an absent key. The split
    // keywords come back as a list, and the titles merged with Title as an object.
    EXPECT_EQ(decoded.toJson(), Json::parse(R"({"id": "a", "title": {"default": "T", "en": "T", "de": "D"},
        "script": "run.sh", "secondaryToast": {"message": "m"}, "keywords": ["x", "y"], "inline": false})"));
    EXPECT_EQ(Entry::fromJson(decoded.toJson()), decoded);

    // A title in one language is written as its resolved plain string. LocalizedStringValue alone
    // would keep {"de": "Hallo"}, so here the entry decides the form and the language is lost.
    const auto oneLocale = Entry::fromJson(Json::parse(R"({"title": {"de": "Hallo"}})"));
    EXPECT_EQ(oneLocale.toJson(), Json::parse(R"({"title": "Hallo"})"));
}

TEST_F(ManifestDecodingTest, EntryConstructorDerivesTextPairs) {
    using Entry = ExtensionActionMetadata;
    // Only the plain texts are given, and make fills in both localized counterparts.
    const auto fromTitle = Entry::make({.id = "a", .title = "T", .loadingMessage = "L"});
    EXPECT_EQ(fromTitle.localizedTitle, LocalizedStringValue("T"));
    EXPECT_EQ(fromTitle.localizedLoadingMessage, LocalizedStringValue("L"));
    const auto fromLocalized =
        Entry::make({.localizedTitle = LocalizedStringValue(Map{{"en", "E"}, {"de", "D"}})});
    // For titles the derivation also works backwards: the plain title is resolved from the
    // localized one.
    EXPECT_EQ(fromLocalized.title, "E");
    {
        // The resolution uses the locale current when make is called, so the same map now gives D
        // instead of E. The inner block limits the change to this check.
        testsupport::ScopedDefaultLocale german("de_DE");
        EXPECT_EQ(Entry::make({.localizedTitle = LocalizedStringValue(Map{{"en", "E"}, {"de", "D"}})}).title,
                  "D");
    }
    const auto neither = Entry::make({.id = "a"});
    // With neither half given, both stay absent; no empty title is made up.
    EXPECT_EQ(neither.title, std::nullopt);
    EXPECT_EQ(neither.localizedTitle, std::nullopt);
}

TEST_F(ManifestDecodingTest, OptionToastAndSecondaryDeclarations) {
    // Old and current spellings of the same option must decode to equal values. In the old form
    // Options holds the choices that are now called values.
    const auto legacy = ExtensionOptionMetadata::fromJson(Json::parse(
        R"({"id": "o", "Label": "L", "Type": "multiple", "Default": "a", "Options": ["a", "b"]})"));
    const auto modern = ExtensionOptionMetadata::fromJson(Json::parse(
        R"({"identifier": "o", "label": "L", "type": "multiple", "default": "a", "values": ["a", "b"]})"));
    EXPECT_EQ(legacy, modern);
    // Ties the decoded option to the factory as well, whose arguments run identifier, label, type,
    // default and values.
    EXPECT_EQ(legacy,
              ExtensionOptionMetadata::make("o", "L", "multiple", "a", std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(
        legacy.toJson(),
        Json::parse(
            R"({"identifier": "o", "label": "L", "type": "multiple", "default": "a", "values": ["a", "b"]})"));
    // Once values is present, options is not examined, so its wrong type causes no error.
    EXPECT_EQ(ExtensionOptionMetadata::fromJson(
                  Json::parse(R"({"id": "o", "label": "L", "type": "t", "values": ["v"], "options": 3})"))
                  .values,
              std::vector<std::string>{"v"});
    // The label can come from labels alone and is then resolved for en_US.
    const auto fromLabels = ExtensionOptionMetadata::fromJson(
        Json::parse(R"({"id": "o", "labels": {"en": "Key"}, "type": "secret"})"));
    EXPECT_EQ(fromLabels.label, "Key");

    struct Rejected {
        const char* json;
        const char* message;
    };
    // An empty labels map cannot supply a label, so it is reported as missing. Identifier and Type
    // are reported under their capitalized keys. A wrong element in the list of choices is
    // reported as a missing string for options, not as a wrong list.
    const Rejected options[] = {
        {R"({"id": "o", "labels": {}, "type": "t"})", "Missing required key: label"},
        {R"({"label": "L", "type": "t"})", "Missing value for key \"Identifier\"."},
        {R"({"id": "o", "label": "L"})", "Missing value for key \"Type\"."},
        {R"({"id": "o", "label": "L", "type": "t", "default": true})",
         "Expected a string for \"default\" but found another type."},
        {R"({"id": "o", "label": "L", "type": "t", "options": [1]})",
         "Expected a string for \"options\" but found another type."},
    };
    for (const auto& c : options) {
        SCOPED_TRACE(c.json);
        try {
            ExtensionOptionMetadata::fromJson(Json::parse(c.json));
            // Flags a case that decodes without an error; the catch block below would not run for
            // it.
            ADD_FAILURE() << "decoded";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }

    // A toast without a style equals one made from the message alone, so the missing style adds
    // nothing to the value.
    EXPECT_EQ(ExtensionToastDeclaration::fromJson(Json::parse(R"({"message": "Done"})")),
              ExtensionToastDeclaration::make("Done"));
    EXPECT_EQ(
        ExtensionToastDeclaration::fromJson(Json::parse(R"({"messages": {"en": "Done", "de": "Fertig"}})"))
            .message,
        "Done");
    try {
        // Toasts have no capitalized alternative: Message is not recognised, and the required
        // message counts as missing.
        ExtensionToastDeclaration::fromJson(Json::parse(R"({"Message": "Done"})"));
        ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "Missing required key: message");
    }
    EXPECT_EQ(ExtensionToastDeclaration::make("Done", "info").toJson(),
              Json::parse(R"({"message": "Done", "style": "info"})"));

    // A secondary declaration needs its type; a value alone is refused.
    EXPECT_THROW(ExtensionSecondaryDeclaration::fromJson(Json::parse(R"({"value": "v"})")), Error);
    // The fields are positional: type, value, message. The absent value is left out of the JSON
    // and not written as null.
    EXPECT_EQ(ExtensionSecondaryDeclaration({"copy", std::nullopt, "m"}).toJson(),
              Json::parse(R"({"type": "copy", "message": "m"})"));
}

}  // namespace
}  // namespace core
