/*
 * Checks the JSON form of an extension option in both directions: absent members are left out of
 * the object, and an encoded option reads back as an equal one. The second test alters one member
 * of a valid record at a time and expects fromJson to throw.
 */
#include <gtest/gtest.h>

#include "Core/Actions/ExtensionOption.hpp"

namespace {

using namespace core;
using json::Json;

TEST(ExtensionOption, EncodesOnlyPresentMembersAndRoundTrips) {
    const ExtensionOption minimal{.identifier = "url", .label = "URL", .type = ExtensionOptionType::string};
    EXPECT_EQ(minimal.toJson(), Json({{"identifier", "url"}, {"label", "URL"}, {"type", "string"}}));

    // The boolean option keeps its default as the text "false", not as a JSON boolean, and the
    // secret one carries an option list without entries. Both have to survive the round trip.
    const ExtensionOption options[] = {
        minimal,
        {.identifier = "provider",
         .label = "Provider",
         .type = ExtensionOptionType::multiple,
         .defaultValue = "native",
         .options = std::vector<std::string>{"native", "google"}},
        {.identifier = "token",
         .label = "Token",
         .type = ExtensionOptionType::secret,
         .options = std::vector<std::string>{}},
        {.identifier = "open",
         .label = "Open",
         .type = ExtensionOptionType::boolean,
         .defaultValue = "false"},
    };
    for (const ExtensionOption& option : options) {
        SCOPED_TRACE(option.identifier);
        // Going through dump and parse tests the written text too, not just the Json value in
        // memory.
        EXPECT_EQ(ExtensionOption::fromJson(json::parseOrThrow(json::dump(option.toJson()))), option);
        EXPECT_EQ(option.id(), option.identifier);
    }
}

TEST(ExtensionOption, RejectsBrokenRecords) {
    const Json base = {{"identifier", "a"}, {"label", "A"}, {"type", "boolean"}};
    struct Case {
        const char* name;
        const char* key;
        Json value;  // null removes the member
    };
    const Case cases[] = {
        {"type in other letter case", "type", "Boolean"},
        {"unknown type", "type", "number"},
        {"missing type", "type", nullptr},
        {"missing identifier", "identifier", nullptr},
        {"missing label", "label", nullptr},
        {"identifier not a string", "identifier", 1},
        {"options not strings", "options", Json::array({1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one broken member from leaking into the next.
        Json object = base;
        if (c.value.is_null()) {
            object.erase(c.key);
        } else {
            object[c.key] = c.value;
        }
        EXPECT_THROW(ExtensionOption::fromJson(object), Error);
    }
    // The unaltered record is accepted, so the throws above come from the altered member alone.
    EXPECT_NO_THROW(ExtensionOption::fromJson(base));
}

}  // namespace
