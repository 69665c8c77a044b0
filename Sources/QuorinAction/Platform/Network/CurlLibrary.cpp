/*
 * Loads libcurl at run time and fills a table of its functions by name. `shared` does so once per
 * process and keeps the outcome, be it the table or the error.
 */
#include "QuorinAction/Platform/Network/CurlLibrary.hpp"

#include <dlfcn.h>

#include <optional>
#include <string>
#include <type_traits>

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"

namespace app {

namespace {

core::Error loadError(const std::string& reason) {
    return core::Error(CurlLibrary::errorDomain, 1, core::L("The network library could not be loaded: ") + reason);
}

}  // namespace

CurlLibrary CurlLibrary::load(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw loadError(reason ? reason : soname);
    }
    // Never closed once complete: handles and callbacks of the library may outlive any caller.
    CurlLibrary library;
    // The cast takes its type from the member being filled. The first missing function closes the
    // library and throws, so no half-filled table is returned.
    const auto lookUp = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        if (function) return;
        ::dlclose(handle);
        throw loadError(std::string(soname) + " has no " + name);
    };
// For `global_init` this looks up "curl_global_init" and stores it in `library.global_init`.
#define VELLOQ_CURL_LOOKUP(name) lookUp(library.name, "curl_" #name);
    VELLOQ_CURL_FUNCTIONS(VELLOQ_CURL_LOOKUP)
#undef VELLOQ_CURL_LOOKUP
    return library;
}

const CurlLibrary& CurlLibrary::shared() {
    struct Loaded {
        std::optional<CurlLibrary> library;
        std::optional<core::Error> error;
    };
    // The error is caught and stored because an exception leaving a static's initialiser would
    // make the next call run it again; this way later calls throw the same error without another
    // attempt.
    static const Loaded loaded = []() -> Loaded {
        try {
            auto library = load("libcurl.so.4");
            if (library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
                return {std::nullopt, loadError("libcurl.so.4 did not initialise")};
            }
            return {std::move(library), std::nullopt};
        } catch (const core::Error& error) {
            return {std::nullopt, error};
        }
    }();
    if (!loaded.library) throw *loaded.error;
    return *loaded.library;
}

}  // namespace app
