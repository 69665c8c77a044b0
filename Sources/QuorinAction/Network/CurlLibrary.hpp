#pragma once

#include <curl/curl.h>

namespace app {

// The libcurl functions this application calls, in one list: each becomes a member of
// `CurlLibrary` without its "curl_" prefix.
#define VELLOQ_CURL_FUNCTIONS(X) \
    X(global_init)               \
    X(easy_init)                 \
    X(easy_cleanup)              \
    X(easy_reset)                \
    X(easy_setopt)               \
    X(easy_getinfo)              \
    X(easy_perform)              \
    X(easy_strerror)             \
    X(multi_init)                \
    X(multi_cleanup)             \
    X(multi_add_handle)          \
    X(multi_remove_handle)       \
    X(multi_perform)             \
    X(multi_info_read)           \
    X(multi_poll)                \
    X(multi_wakeup)              \
    X(slist_append)              \
    X(slist_free_all)

/// libcurl, opened when a request first needs it rather than with the library that holds this
/// code: with the TLS, Kerberos, LDAP and compression libraries it brings, it is some thirty
/// libraries that starting the application does not need.
struct CurlLibrary {
#define VELLOQ_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    VELLOQ_CURL_FUNCTIONS(VELLOQ_CURL_MEMBER)
#undef VELLOQ_CURL_MEMBER

    static constexpr const char* errorDomain = "Velloq.Network";

    /// Opens `soname` and looks up every function. Throws `core::Error` (domain `errorDomain`)
    /// naming the library, or the function, that is missing.
    static CurlLibrary load(const char* soname);

    /// The process's libcurl ("libcurl.so.4"), loaded and initialised once by whichever
    /// thread asks first. When it could not be, every call throws that load's error.
    static const CurlLibrary& shared();
};

}  // namespace app
