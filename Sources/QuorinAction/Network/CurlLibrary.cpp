/*
 * Fills a table of libcurl function pointers at run time and initialises libcurl before the shared
 * table is handed out.
 */
#include "QuorinAction/Network/CurlLibrary.hpp"

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

namespace {

std::string failurePrefix() { return core::L("The network library could not be loaded: "); }

}  // namespace

CurlLibrary CurlLibrary::load(const char* soname) {
    core::SharedLibrary library(soname, errorDomain, failurePrefix());
    CurlLibrary table;
// The macro puts the prefix back on for the lookup: member `easy_init` is filled from the symbol
// "curl_easy_init".
#define VELLOQ_CURL_LOOKUP(name) library.lookUp(table.name, "curl_" #name);
    VELLOQ_CURL_FUNCTIONS(VELLOQ_CURL_LOOKUP)
#undef VELLOQ_CURL_LOOKUP
    library.keep();
    return table;
}

const CurlLibrary& CurlLibrary::shared() {
    static const core::LoadedOnce<CurlLibrary> loaded([] {
        auto library = load("libcurl.so.4");
        // Runs inside the once-only load, so no caller gets the shared table before libcurl is
        // initialised.
        if (library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw core::Error(errorDomain, 1, failurePrefix() + "libcurl.so.4 did not initialise");
        }
        return library;
    });
    return loaded.get();
}

}  // namespace app
