#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace app {

/// Fetches an update feed or its signature over HTTPS (libcurl): redirects followed only to
/// HTTPS, a size cap and a time limit. Blocking; call it off the main thread.
struct HttpFeedFetcher {
    HttpFeedFetcher() = delete;

    static constexpr std::size_t maximumBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds timeout{30};

    /// The body of a 200 answer; throws core::Error otherwise. `allowPlainHTTP` is for a
    /// loopback test server only.
    static std::string fetch(const std::string& url, bool allowPlainHTTP = false);
};

}  // namespace app
