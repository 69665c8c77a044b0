#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/URL.hpp"
#include "QuorinAction/Network/HTTPClient.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"

namespace app {

class FetchTaskBox;
class RunCompletionQueue;

/// `velloq.fetch` of asynchronous scripts. The script's thread builds each request and checks
/// its destination; the request then runs over `HTTPClient`, following redirects by hand with
/// every hop checked, and its answer is posted to the run's completion queue, which only the
/// script's thread runs. A request runs on a worker of its own, except when it is the only one
/// of the run in flight: the script's thread would only wait for it, so it runs it itself rather
/// than pay two thread hand-overs. The run's `FetchTaskBox` keeps the requests in flight so that
/// cancelling the run aborts them; an answer that arrives once the run has ended is dropped.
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

    using Clock = std::chrono::steady_clock;
    /// A started request not yet handed on: runs it, within the run's deadline when given one.
    using QueuedRequest = std::function<void(std::optional<Clock::time_point> deadline)>;

    /// The script's thread state one run's fetch needs; kept alive by each request in flight.
    struct Channel {
        std::shared_ptr<FetchTaskBox> tasks;
        std::shared_ptr<RunCompletionQueue> completions;
        std::shared_ptr<const FetchDestinationPolicy> policy;
        /// Requests the script started since its thread last handed them on; only that thread
        /// touches the list.
        std::shared_ptr<std::vector<QueuedRequest>> queued = std::make_shared<std::vector<QueuedRequest>>();
    };

    /// The request for `url` from a script's options (null when they are not an object): method
    /// (upper-cased; absent, null or empty is GET), the string-valued entries of `headers` (the
    /// others are skipped) and `body` (its string conversion; empty sends none). Never a time-out
    /// of its own: the run's limit and cancellation bound it. `headerEntries` is the flat name,
    /// value list of the headers (null: none).
    static HTTPRequest makeRequest(const ScriptValues& values, const core::URL& url, JSObjectRef options,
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

    /// Starts one request: adds it to the run's box and queues it until the script's thread
    /// hands it on (`dispatch`, `release`). Run, it posts `deliver` with the outcome of `perform`
    /// to the run's queue, unless the run has ended by then.
    static void start(const Channel& channel, HTTPRequest request,
                      std::function<void(const Outcome&)> deliver);
    /// Hands the queued requests on, on the script's thread before it waits for answers. The
    /// only request of the run in flight runs here and now, its time bounded a little past the
    /// run's `deadline` (the run then ends with its time-out before the request's failure
    /// reaches the script); otherwise each goes to a worker, so none waits for another. Answers
    /// whether one ran here.
    static bool dispatch(const Channel& channel, Clock::time_point deadline);
    /// At the run's end: requests still queued go to workers (a script may fetch without
    /// awaiting; their answers are dropped), unless the run was stopped.
    static void release(const Channel& channel);

    /// The body as the script's `text()` sees it: "" when it is not valid UTF-8.
    static std::string_view bodyText(std::string_view body);
    /// A new `Error` with the message (a plain object with `message` when there is no `Error`).
    static JSValueRef jsError(const ScriptValues& values, std::string_view message);
};

}  // namespace app
