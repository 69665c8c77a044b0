#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/System/Error.hpp"

struct sockaddr;

namespace app {

/// One HTTP request. Redirects are never followed, only http and https are spoken, no cookie is
/// kept, every request has a connection of its own, and loopback requests never go through a
/// proxy named in the environment. A method that is not an HTTP token is refused; a header whose
/// name is not a token or whose name or value holds CR, LF or NUL is left out.
struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds connectTimeout{30'000};
    /// The request fails when less than one byte arrives in this time; a slow answer that keeps
    /// arriving never times out.
    std::chrono::milliseconds idleTimeout{30'000};
    /// A limit on the whole request, when set.
    std::optional<std::chrono::milliseconds> totalTimeout;
    /// The request fails once the body grows past this size.
    std::optional<std::size_t> maxBodyBytes;
    /// Never through a proxy, not even one named in the environment.
    bool noProxy = false;
    /// Asked for every address a connection is about to be opened to, after the name was looked
    /// up; false refuses it and the request fails with `HTTPClient::destinationRefusedCode`. None
    /// allows every address.
    std::function<bool(const sockaddr& address)> allowsAddress;
    /// "host:port:address" answers the resolver gives instead of looking those names up.
    std::vector<std::string> pinnedAddresses;
};

/// How to read a response's body, chosen when its status line and headers have arrived.
enum class HTTPBodyMode {
    lines,    // split into lines on raw bytes (LF; a CR before it dropped), each handed over whole
    collect,  // kept, up to `collectLimit` bytes, then reading stops
    discard,  // not read: the request ends at once
};

struct HTTPResponse {
    int status = 0;
    /// The body kept in `collect` mode.
    std::string body;
    /// The final head's fields in order, names as sent, values trimmed.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Where a redirect response points, made absolute against the request's URL.
    std::optional<std::string> redirectURL;
};

/// The process's HTTP client over libcurl, shared by the AI providers and the scripts' fetch.
/// Every call is blocking and runs entirely on the calling thread, which is the request's
/// worker: callbacks run on it in the order the bytes arrived, and nothing is delivered after
/// the call returns. Cancelling the current `core::Task` aborts the transfer at once.
class HTTPClient {
public:
    static constexpr const char* errorDomain = "Velloq.HTTP";
    // Codes of the failures this layer finds itself; libcurl's own codes are below 1000.
    static constexpr std::int64_t idleTimeoutCode = 1001;
    static constexpr std::int64_t bodyTooLargeCode = 1002;
    static constexpr std::int64_t setupFailedCode = 1003;
    static constexpr std::int64_t destinationRefusedCode = 1004;
    static constexpr std::int64_t invalidMethodCode = 1005;
    // libcurl's codes for the transport failures users are told of; the loopback path reports
    // the same failures with the same codes.
    struct TransportCode {
        static constexpr std::int64_t couldNotResolveHost = 6;
        static constexpr std::int64_t couldNotConnect = 7;
        static constexpr std::int64_t weirdReply = 8;
        static constexpr std::int64_t partialFile = 18;
        static constexpr std::int64_t timedOut = 28;
        static constexpr std::int64_t gotNothing = 52;
        static constexpr std::int64_t sendError = 55;
        static constexpr std::int64_t receiveError = 56;
    };

    struct Handlers {
        /// Called once per response, when its head has arrived; nothing when it never does.
        std::function<HTTPBodyMode(int status)> onHead;
        /// Each line in `lines` mode, without its line end; answers false to stop reading (the
        /// request then ends normally). A last line without a line end is handed over too.
        std::function<bool(std::string_view line)> onLine;
        std::size_t collectLimit = 0;
    };

    /// Carries out the request. Throws `core::Error` (domain `errorDomain`) for a transport
    /// failure, a time-out or a body past `maxBodyBytes`, and `core::CancellationError` once the
    /// current task is cancelled.
    static HTTPResponse perform(const HTTPRequest& request, const Handlers& handlers);

    /// The status and whole body (at most `limit` bytes kept) of a request.
    static HTTPResponse fetch(const HTTPRequest& request, std::size_t limit);

    /// Whether a URL's host is this machine's loopback ("localhost", 127.0.0.0/8, "::1").
    static bool isLoopback(std::string_view url);
    /// Whether a text is an HTTP token (RFC 9110), as methods and header names must be.
    static bool isToken(std::string_view text);
};

}  // namespace app
