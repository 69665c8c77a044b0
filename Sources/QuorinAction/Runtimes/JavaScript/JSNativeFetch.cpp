/*
 * Carries a script's HTTP requests from its options object to the network and back. `makeRequest`
 * turns script values into a plain request, and `start` registers a task and queues a closure
 * without sending anything. `dispatch` or `release` then launches the queue. Each closure runs
 * `perform`, which follows redirects itself so that the policy's URL rule sees each target, and
 * posts the outcome to the completion queue unless the run has ended. The channel's task box,
 * queue and completions are the state these steps share.
 */
#include "QuorinAction/Runtimes/JavaScript/JSNativeFetch.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "Core/System/Error.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchTaskBox.hpp"
#include "QuorinAction/Runtimes/JavaScript/RunCompletionQueue.hpp"
#include "Core/System/StandingWorkers.hpp"

namespace app {

namespace {

// The cast matters: `tolower` is undefined for the negative values a plain `char` can hold.
std::string lowercased(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

/// One request in flight, cancelled through its own token.
class WorkerFetchTask final : public FetchTask {
  public:
    explicit WorkerFetchTask(std::int64_t identifier) : identifier_(identifier) {}
    std::int64_t taskIdentifier() const override { return identifier_; }
    void cancel() override { token_.cancel(); }
    const core::CancellationToken& token() const { return token_; }

  private:
    std::int64_t identifier_;
    core::CancellationToken token_;
};

/// The workers of every script's requests; threads wait between requests, as a script's
/// requests tend to follow one another. A run that ends does not cancel the requests it leaves
/// behind (their answers are dropped); the process's end does.
core::StandingWorkers& fetchWorkers() {
    static core::StandingWorkers workers("JavaScript fetch", "JS fetch", 2, std::chrono::microseconds(250));
    return workers;
}

// Atomic because several threads may ask at once; the counter spans all runs, and the first
// identifier is 1.
std::int64_t nextTaskIdentifier() {
    static std::atomic<std::int64_t> next{0};
    return ++next;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Lets an https URL without a port and the same one with `:443` count as one origin.
int effectivePort(const core::URL& url) {
    if (const auto port = url.port()) return *port;
    return url.scheme() == "https" ? 443 : 80;
}

bool sameOrigin(const core::URL& a, const core::URL& b) {
    return a.scheme() == b.scheme() && lowercased(a.host().value_or("")) == lowercased(b.host().value_or("")) &&
           effectivePort(a) == effectivePort(b);
}

// `names` must be in lower case, since only the header's own name is lowered before comparing.
void dropHeaders(HTTPRequest& request, std::initializer_list<std::string_view> names) {
    std::erase_if(request.headers, [&](const auto& header) {
        const auto name = lowercased(header.first);
        return std::find(names.begin(), names.end(), name) != names.end();
    });
}

std::string failureText(const core::Error& error) {
    if (error.domain() == HTTPClient::errorDomain) {
        if (error.code() == HTTPClient::destinationRefusedCode) return "destination not allowed";
        if (error.code() == HTTPClient::bodyTooLargeCode) return "response too large";
    }
    return error.description();
}

}  // namespace

// Takes the first two octets, which settle each of these ranges: 172.31 is private, 172.32 is not.
bool JSNativeFetch::isPrivateIPv4(int a, int b) {
    return a == 0 || a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
           (a == 192 && b == 168);
}

bool JSNativeFetch::isLocalOrPrivateHost(std::string_view hostText) {
    // Brings the host to a bare form that `inet_pton` can read: `[FE80::1%eth0]` loses its
    // capitals, brackets and zone and becomes `fe80::1`.
    auto host = lowercased(core::text::trim(hostText));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (const auto zone = host.find('%'); zone != std::string::npos) host.erase(zone);
    if (host == "localhost" || host == "local" || host == "ip6-localhost" || host.ends_with(".localhost")) {
        return true;
    }
    in_addr v4{};
    // `inet_pton` reads only the full four-part dotted form. Any other spelling is treated as a
    // name here and left to the policy's address check.
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        const auto address = ntohl(v4.s_addr);
        return isPrivateIPv4(int(address >> 24), int((address >> 16) & 0xff));
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        const auto* bytes = v6.s6_addr;
        const bool leadingZeros = std::all_of(bytes, bytes + 10, [](auto b) { return b == 0; });
        const bool zeroTo14 = leadingZeros && std::all_of(bytes + 10, bytes + 15, [](auto b) { return b == 0; });
        // Fifteen zero bytes and a last one of 0 or 1 are `::` and `::1`.
        if (zeroTo14 && (bytes[15] == 0 || bytes[15] == 1)) return true;
        if (bytes[0] == 0xfc || bytes[0] == 0xfd) return true;
        if (bytes[0] == 0xfe && bytes[1] >= 0x80 && bytes[1] <= 0xbf) return true;
        if (leadingZeros && bytes[10] == 0xff && bytes[11] == 0xff) return isPrivateIPv4(bytes[12], bytes[13]);
    }
    return false;
}

bool JSNativeFetch::isDestinationAllowed(const core::URL& url) {
    const auto scheme = url.scheme();
    if (scheme != "http" && scheme != "https") return false;
    const auto host = url.host();
    return host && !host->empty() && !isLocalOrPrivateHost(*host);
}

HTTPRequest JSNativeFetch::makeRequest(const ScriptValues& values, const core::URL& url, JSObjectRef options,
                                       JSValueRef headerEntries, const FetchDestinationPolicy& policy) {
    HTTPRequest request;
    request.url = url.string();
    // Bounded by the run's time limit and cancellation, never by the request itself.
    request.connectTimeout = std::chrono::hours(24 * 365);
    request.idleTimeout = std::chrono::hours(24 * 365);
    request.maxBodyBytes = maxBodyBytes;
    // Through a proxy the connection would go to the proxy's address, and the address check would
    // judge that instead of the destination.
    request.noProxy = true;
    request.allowsAddress = policy.allowsAddress;
    request.pinnedAddresses = policy.pinnedAddresses;

    static const JSStringRef methodName = ScriptValues::keptName(values.js(), "method");
    static const JSStringRef bodyName = ScriptValues::keptName(values.js(), "body");
    const JSValueRef method = values.property(options, methodName);
    if (values.isPresent(method)) {
        auto text = values.text(method).value_or("");
        // `perform` compares with "HEAD" and "POST" in capitals. An absent or empty method leaves
        // the request's default.
        for (auto& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (!text.empty()) request.method = std::move(text);
    }
    if (headerEntries) {
        const auto entries = values.elements(headerEntries);
        // Names and values alternate in one flat list. With five elements, 0 and 1, then 2 and 3
        // are pairs, and the unpaired fifth is ignored.
        for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
            auto name = values.text(entries[i]), value = values.text(entries[i + 1]);
            if (name && value) request.headers.emplace_back(std::move(*name), std::move(*value));
        }
    }
    const JSValueRef body = values.property(options, bodyName);
    if (values.isPresent(body)) request.body = values.text(body).value_or("");
    return request;
}

// Reports errors as text in the outcome instead of throwing, so the closure that calls it still
// gets to remove its task and post an answer.
JSNativeFetch::Outcome JSNativeFetch::perform(HTTPRequest request, const FetchDestinationPolicy& policy) {
    try {
        for (int hop = 0;; ++hop) {
            auto response = HTTPClient::fetch(request, maxBodyBytes + 1);
            if (!isRedirect(response.status) || !response.redirectURL) {
                return {response.status, std::move(response.body)};
            }
            const auto next = core::URL::parse(*response.redirectURL);
            if (!next || !policy.allowsURL || !policy.allowsURL(*next)) {
                // A target that is unreadable or not allowed ends the chain without a failure: the
                // script receives the redirect response itself.
                return {response.status, std::move(response.body)};
            }
            // Hops count from 0, so one more request than `maxRedirects` can be sent: with a limit
            // of 2, the third response may not redirect again.
            if (hop == maxRedirects) return {.failure = "Fetch failed: too many redirects"};
            const auto current = core::URL::parse(request.url);
            if (!current || !sameOrigin(*current, *next)) {
                // Credentials were meant for the origin that was left. The same request object
                // serves the later hops, so they stay dropped even if the chain returns to that
                // origin.
                dropHeaders(request, {"authorization", "cookie", "proxy-authorization"});
            }
            // As browsers do: a 303, and a 301 or 302 after a POST, continue as a GET.
            if ((response.status == 303 && request.method != "HEAD") ||
                ((response.status == 301 || response.status == 302) && request.method == "POST")) {
                request.method = "GET";
                request.body.clear();
                // These headers describe the body that was just cleared. A 307 or 308 skips this
                // block and repeats the method and body.
                dropHeaders(request, {"content-type", "content-length"});
            }
            request.url = next->string();
        }
    } catch (const core::CancellationError&) {
        return {.failure = "Fetch failed: cancelled"};
    } catch (const core::Error& error) {
        return {.failure = "Fetch failed: " + failureText(error)};
    } catch (const std::exception& error) {
        return {.failure = "Fetch failed: " + std::string(error.what())};
    }
}

void JSNativeFetch::start(const Channel& channel, HTTPRequest request,
                          std::function<void(const Outcome&)> deliver) {
    auto task = std::make_shared<WorkerFetchTask>(nextTaskIdentifier());
    channel.tasks->add(task);
    // `add` has already cancelled the task if the box had ended; nothing is queued and `deliver`
    // is not called.
    if (channel.tasks->isEnded()) return;
    // The parts of the channel, not the channel itself: the list that keeps this holds it.
    channel.queued->push_back([tasks = channel.tasks, completions = channel.completions,
                               policy = channel.policy, task, request = std::move(request),
                               deliver = std::move(deliver)](std::optional<Clock::time_point> deadline) mutable {
        // Run once: the request is handed over, not copied.
        auto bounded = std::move(request);
        if (deadline) {
            // Past the deadline, so that the run has ended with its time-out when this fails.
            constexpr auto margin = std::chrono::milliseconds(10);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()) + margin;
            // With 2.3 ms left, rounding up and the margin give 13 ms. If the deadline passed 50
            // ms ago the sum is -40 ms, and the lower bound makes it 10 ms.
            bounded.totalTimeout = std::max(left, margin);
        }
        Outcome outcome;
        // Runs under the task's own token, which is how a `cancel` from the box reaches a request
        // in progress.
        core::Task::run(task->token(), [&] { outcome = perform(std::move(bounded), *policy); });
        tasks->remove(task->taskIdentifier());
        if (tasks->isEnded()) return;
        completions->post([tasks, outcome = std::move(outcome), deliver] {
            // Asked again because the run may end between the posting and the moment the
            // completion is executed.
            if (!tasks->isEnded()) deliver(outcome);
        });
    });
}

// Answers true if at least one request ran on the calling thread, which blocks it until that
// request is done. The deadline bounds only those requests; workers get none.
bool JSNativeFetch::dispatch(const Channel& channel, Clock::time_point deadline) {
    if (channel.queued->empty()) return false;
    // Emptying the shared list first means that no closure is launched twice, which matters as
    // each gives its request away when run.
    auto queued = std::exchange(*channel.queued, {});
    // Nothing else can wake the script: no other request in flight, no answer waiting.
    if (queued.size() == 1 && channel.tasks->count() == 1 && !channel.completions->hasPending()) {
        // The script could only wait for this answer, so running it here saves the hand-over to a
        // worker.
        queued.front()(deadline);
        return true;
    }
    bool ranHere = false;
    for (const auto& request : queued) {
        try {
            // The worker gets a copy, so the closure in the list still holds its request if the
            // fallback below has to run it.
            fetchWorkers().run([request] { request(std::nullopt); });
        } catch (const std::system_error&) {
            // No thread to be had: here, one after another.
            request(deadline);
            ranHere = true;
        }
    }
    return ranHere;
}

// Launches what is still queued when a run is over, without waiting. It has to come before the box
// is ended: after that the queue is discarded unsent.
void JSNativeFetch::release(const Channel& channel) {
    const auto queued = std::exchange(*channel.queued, {});
    if (channel.tasks->isEnded()) return;
    for (const auto& request : queued) {
        try {
            fetchWorkers().run([request] { request(std::nullopt); });
        } catch (const std::system_error&) {
            // No thread to be had: the request is not made, as the run that started it is over.
        }
    }
}

// One invalid byte empties the whole text; nothing is replaced or cut. The result is a view into
// `body`, which must outlive it.
std::string_view JSNativeFetch::bodyText(std::string_view body) {
    return core::text::isValidUTF8(body) ? body : std::string_view();
}

// `Error` is looked up on the script's own global object, where the script may have replaced it.
// If the call throws or gives nothing, a plain object with a `message` stands in.
JSValueRef JSNativeFetch::jsError(const ScriptValues& values, std::string_view message) {
    JSValueRef exception = nullptr;
    JSValueRef error = values.call(values.member(values.global(), "Error"), {values.string(message)}, &exception);
    if (error && !exception) return error;
    JSObjectRef object = values.object();
    values.set(object, "message", values.string(message));
    return object;
}

}  // namespace app
