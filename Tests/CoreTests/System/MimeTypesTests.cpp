/*
 * Checks lookups between MIME types and file extensions and the class each falls into; case is
 * ignored, and unknown, empty or parameterised input gives no value.
 */
#include <gtest/gtest.h>

#include "Core/System/MimeTypes.hpp"

namespace {

using namespace core::MimeTypes;

TEST(MimeTypes, LooksUpBothWays) {
    EXPECT_EQ(preferredExtension("image/jpeg"), "jpg");
    EXPECT_EQ(preferredExtension("IMAGE/PNG"), "png");
    EXPECT_EQ(preferredExtension("application/rtf"), "rtf");
    EXPECT_EQ(preferredExtension("text/plain; charset=utf-8"), std::nullopt);
    EXPECT_EQ(preferredExtension("application/x-unknown"), std::nullopt);

    EXPECT_EQ(mimeTypeForExtension("JPEG"), "image/jpeg");
    // The two directions are not inverses: "application/rtf" gives "rtf", but "rtf" gives
    // "text/rtf".
    EXPECT_EQ(mimeTypeForExtension("rtf"), "text/rtf");
    EXPECT_EQ(mimeTypeForExtension(""), std::nullopt);
    EXPECT_EQ(mimeTypeForExtension("jpg jpeg"), std::nullopt);

    EXPECT_EQ(classForExtension("svg"), TypeClass::image);
    EXPECT_EQ(classForExtension("json"), TypeClass::other);
    EXPECT_EQ(classForMimeType("text/html"), TypeClass::html);
    EXPECT_EQ(classForMimeType("application/x-sh"), TypeClass::plainText);
}

}  // namespace
