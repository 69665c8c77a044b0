/*
 * Checks the wrapper that stores a payload together with a schema version. The payload type is
 * converted by functions passed in by the caller, here a pair for lists of names, while the
 * wrapper handles the envelope. Decoding tries the envelope and then the bare payload, and gives
 * nothing if neither fits.
 */
#include <gtest/gtest.h>

#include "Core/Settings/SettingsDocument.hpp"

namespace {

using Names = std::vector<std::string>;
using Document = core::SettingsDocument<Names>;

core::json::Json encodeNames(const Names& names) { return core::json::Json(names); }
Names decodeNames(const core::json::Json& value) { return core::json::as<Names>(value); }

}  // namespace

TEST(SettingsDocumentTest, EncodesTheEnvelopeVersionFirst) {
    const Document document{1, {"a/b", "c"}};
    // The text is compared exactly: the version comes first although payload precedes it
    // alphabetically, and the slash is escaped.
    EXPECT_EQ(document.encoded(encodeNames), R"({"schemaVersion":1,"payload":["a\/b","c"]})");
    EXPECT_EQ(Document::decode(document.encoded(encodeNames), decodeNames), document);
}

TEST(SettingsDocumentTest, DecodeFallsBackToABarePayload) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Document> expected;
    };
    // A bare payload is given version 1. An envelope without its version fits neither form, since
    // the object is not a list of names either.
    const Case cases[] = {
        {"envelope", R"({"payload":["x"],"schemaVersion":3})", Document{3, {"x"}}},
        {"bare payload", R"(["x","y"])", Document{1, {"x", "y"}}},
        {"empty bytes", "", std::nullopt},
        {"neither", R"({"other":1})", std::nullopt},
        {"payload of the wrong type", R"({"schemaVersion":1,"payload":[1]})", std::nullopt},
        {"version missing", R"({"payload":["x"]})", std::nullopt},
        {"not JSON", "[\"x\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Document::decode(c.bytes, decodeNames), c.expected);
    }
}

TEST(SettingsDocumentTest, EncoderFailuresBecomeErrors) {
    const Document document{1, {"a"}};
    // Callers need to catch only one type: the runtime_error thrown by their own encoder comes out
    // as core::Error.
    EXPECT_THROW(document.encoded([](const Names&) -> core::json::Json { throw std::runtime_error("bad"); }),
                 core::Error);
}
