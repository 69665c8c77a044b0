/*
 * Checks that loading the transfer library by name reports a missing or unsuitable library as an
 * error of its own domain.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/System/Error.hpp"
#include "QuorinAction/Network/CurlLibrary.hpp"

namespace {

using app::CurlLibrary;

TEST(CurlLibrary, AMissingOrWrongLibraryIsAClearErrorNotACrash) {
    struct Case {
        const char* soname;
        std::string named;  // what the description must name
    };
    // The first name cannot be opened at all. The second opens, but the C library exports no curl_
    // functions, so loading fails later, at the symbol lookup.
    for (const auto& [soname, named] : {Case{"libvelloq-no-such-library.so.4", "libvelloq-no-such-library.so.4"},
                                        Case{"libc.so.6", "libc.so.6 has no curl_"}}) {
        try {
            CurlLibrary::load(soname);
            ADD_FAILURE() << soname << " loaded";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.domain(), CurlLibrary::errorDomain) << soname;
            EXPECT_NE(error.description().find(named), std::string::npos) << error.description();
        }
    }
}

}  // namespace
