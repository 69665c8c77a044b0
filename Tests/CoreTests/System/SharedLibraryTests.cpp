/*
 * Checks loading shared libraries at run time and looking up their symbols. Failures must arrive
 * as an Error with the caller's domain and prefix, and successful look-ups must give callable
 * pointers. The libxml2 test uses a whole table of such pointers, and the last test shows that a
 * table's loader runs once, whether it succeeds or throws.
 */
#include "Core/System/SharedLibrary.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/System/XmlLibrary.hpp"

namespace {

using core::SharedLibrary;

constexpr const char* kDomain = "Velloq.Test";
constexpr const char* kPrefix = "The test library could not be loaded: ";

TEST(SharedLibrary, AMissingLibraryOrSymbolIsAClearErrorNotACrash) {
    struct Case {
        const char* soname;
        const char* symbol;
        std::string named;  // what the description must name after the prefix
    };
    // The first row fails on the library, so its file name is enough. The second opens the C
    // library and fails on the symbol, so the message must name both.
    for (const auto& [soname, symbol, named] :
         {Case{"libvelloq-no-such-library.so.4", "strlen", "libvelloq-no-such-library.so.4"},
          Case{"libc.so.6", "velloq_no_such_function", "libc.so.6 has no velloq_no_such_function"}}) {
        try {
            SharedLibrary library(soname, kDomain, kPrefix);
            // The pointer's type comes from the real declaration, so lookUp fills a variable with
            // the right signature and the call needs no cast.
            decltype(&::strlen) function = nullptr;
            library.lookUp(function, symbol);
            ADD_FAILURE() << soname << " gave " << symbol;
        } catch (const core::Error& error) {
            EXPECT_EQ(error.domain(), kDomain) << soname;
            EXPECT_TRUE(error.description().starts_with(kPrefix)) << error.description();
            EXPECT_NE(error.description().find(named), std::string::npos) << error.description();
        }
    }
}

TEST(SharedLibrary, LooksUpFunctions) {
    SharedLibrary library("libc.so.6", kDomain, kPrefix);
    decltype(&::strlen) length = nullptr;
    library.lookUp(length, "strlen");
    EXPECT_EQ(length("velloq"), 6u);
}

// libxml2's deallocator is a variable holding a function: what the library hands out goes back
// through it (a wrong look-up is an invalid free, which the sanitizers report).
TEST(XmlLibrary, ParsesAndFreesThroughTheLoadedLibrary) {
    const auto& xml = core::XmlLibrary::shared();
    const std::string document = "<feed><title> Velloq </title></feed>";
    // XML_PARSE_NONET forbids network access while parsing. "feed.xml" is just the document's base
    // name; the content comes from memory.
    xmlDoc* parsed = xml.xmlReadMemory(document.data(), static_cast<int>(document.size()), "feed.xml", nullptr,
                                       XML_PARSE_NONET);
    ASSERT_NE(parsed, nullptr);
    xmlChar* content = xml.xmlNodeGetContent(xml.xmlDocGetRootElement(parsed));
    ASSERT_NE(content, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(content), " Velloq ");
    // The content is a separate allocation owned by the caller, so freeing the document would not
    // release it.
    xml.free(content);
    xml.xmlFreeDoc(parsed);
}

TEST(SharedLibrary, ATableLoadedOnceKeepsItsErrorForEveryUse) {
    int loads = 0;
    const core::LoadedOnce<int> failed([&]() -> int {
        // Counted before the throw, so a second attempt would show up as 2 below.
        ++loads;
        throw core::Error(kDomain, 1, "gone");
    });
    for (int use = 0; use < 2; ++use) {
        try {
            (void)failed.get();
            ADD_FAILURE() << "no table, yet it was given";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.description(), "gone");
        }
    }
    EXPECT_EQ(loads, 1);
    const core::LoadedOnce<int> loaded([] { return 7; });
    EXPECT_EQ(loaded.get(), 7);
}

}  // namespace
