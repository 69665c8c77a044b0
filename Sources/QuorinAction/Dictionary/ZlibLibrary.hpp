#pragma once

#include <zlib.h>

namespace app {

// The zlib functions the dictionary reader calls: each becomes a member of `ZlibLibrary` under
// its own name.
#define VELLOQ_ZLIB_FUNCTIONS(X) \
    X(inflateInit2_)             \
    X(inflate)                   \
    X(inflateReset)              \
    X(inflateEnd)

/// zlib, opened when a compressed dictionary is first read rather than with the process.
struct ZlibLibrary {
#define VELLOQ_ZLIB_MEMBER(name) decltype(&::name) name = nullptr;
    VELLOQ_ZLIB_FUNCTIONS(VELLOQ_ZLIB_MEMBER)
#undef VELLOQ_ZLIB_MEMBER

    static constexpr const char* errorDomain = "Velloq.Dictionary";

    /// Loaded once, by whichever thread asks first. Throws `core::Error` (domain `errorDomain`)
    /// naming what is missing when it could not be loaded.
    static const ZlibLibrary& shared();
};

}  // namespace app
