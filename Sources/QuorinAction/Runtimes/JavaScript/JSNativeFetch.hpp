#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/URL.hpp"
#include "QuorinAction/Network/HTTPClient.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"

namespace app {

class FetchTaskBox;
class RunCompletionQueue;

/// `velloq.fetch` of asynchronous scripts. The script's thread builds each request and checks
/// its destination; the request then runs on a worker of its own over `HTTPClient`, following
/// redirects by hand with every hop checked, and its answer is posted to the run's completion
/// queue, which only the script's thread runs. The run's `FetchTaskBox` keeps the requests in
/// flight so that cancelling the run aborts them; an answer that arrives once the run has ended
/// is dropped.
class JSNativeFetch {
  public:
    JSNativeFetch() = delete;

    /// A response body past this size fails the request: a script cannot fill the memory.
    static constexpr std::size_t maxBodyBytes = 16 * 1024 * 1024;
    /// Redirects followed per request; one more fails it.
    static constexpr int maxRedirects = 10;

    /// What a request gave the script: a response, or the message of its failure.
    struct Outcome {
        int status = 0;
        std::string body = {};
        std::optional<std::string> failure = std::nullopt;
    };

    /// The script's thread state one run's fetch needs; kept alive by each request in flight.
    struct Channel {
        std::shared_ptr<FetchTaskBox> tasks;
        std::shared_ptr<RunCompletionQueue> completions;
        std::shared_ptr<const FetchDestinationPolicy> policy;
    };

    /// The request for `url` from a script's options: method (upper-cased; absent, null or
    /// empty is GET), the string-valued entries of `headers` (the others are skipped) and `body`
    /// (its string conversion; empty sends none). Never a time-out of its own: the run's limit
    /// and cancellation bound it. `headerEntries` is the flat name, value list of the headers.
    static HTTPRequest makeRequest(const ScriptValues& values, const core::URL& url, JSValueRef options,
                                   JSValueRef headerEntries, const FetchDestinationPolicy& policy);

    /// The text rule: http or https, a host, and not `isLocalOrPrivateHost`.
    static bool isDestinationAllowed(const core::URL& url);
    /// Decided on the text alone (nothing is looked up): local names and private IPv4 and IPv6
    /// literals; an IPv6 zone and brackets are ignored.
    static bool isLocalOrPrivateHost(std::string_view host);
    /// 0.x, 10.x, 127.x, 169.254, 172.16-31 and 192.168.
    static bool isPrivateIPv4(int a, int b);

    /// Carries out the request on the calling thread, following at most `maxRedirects`
    /// redirects; a hop the policy refuses ends the chain with the redirect response itself.
    /// Authorization, Cookie and Proxy-Authorization go no further than a hop that changes the
    /// scheme, host or port. Every failure, cancellation included, is an outcome.
    static Outcome perform(HTTPRequest request, const FetchDestinationPolicy& policy);

    /// Starts one request: adds it to the run's box, runs `perform` on a worker and posts
    /// `deliver` with the outcome to the run's queue, unless the run has ended by then.
    static void start(const Channel& channel, HTTPRequest request,
                      std::function<void(const Outcome&)> deliver);

    /// The body as the script's `text()` sees it: "" when it is not valid UTF-8.
    static std::string bodyText(std::string_view body);
    /// A new `Error` with the message (a plain object with `message` when there is no `Error`).
    static JSValueRef jsError(const ScriptValues& values, std::string_view message);
};

}  // namespace app
