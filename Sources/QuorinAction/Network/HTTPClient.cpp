#include "QuorinAction/Network/HTTPClient.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

#include "Core/System/Localization.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"
#include "QuorinAction/Network/CurlLibrary.hpp"
#include "QuorinAction/Network/LoopbackHTTP.hpp"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kIdleTimeoutCode = HTTPClient::idleTimeoutCode;
constexpr std::int64_t kBodyTooLargeCode = HTTPClient::bodyTooLargeCode;
constexpr std::int64_t kSetupFailedCode = HTTPClient::setupFailedCode;

core::Error httpError(std::int64_t code, std::string description) {
    return core::Error(HTTPClient::errorDomain, code, std::move(description));
}

/// libcurl, or the request fails as one that could not be set up.
const CurlLibrary& curlLibrary() {
    try {
        return CurlLibrary::shared();
    } catch (const core::Error& error) {
        throw httpError(kSetupFailedCode, error.description());
    }
}

/// The state of one transfer, shared with libcurl's callbacks on the calling thread.
struct Transfer {
    /// `library` is none when the request does not go through the transfer library.
    Transfer(const CurlLibrary* library, const HTTPRequest& req, const HTTPClient::Handlers& hs)
        : curl(library), request(req), handlers(hs) {}

    const CurlLibrary* curl;
    const HTTPRequest& request;
    const HTTPClient::Handlers& handlers;
    CURL* easy = nullptr;
    long headStatus = 0;  // the last status line's, without the transfer library
    HTTPResponse response;
    std::optional<HTTPBodyMode> mode;
    std::string pendingLine;
    std::size_t received = 0;
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;
    Clock::time_point lastActivity = Clock::now();
    bool stopped = false;  // reading ended on purpose: the request ends normally
    bool cancelled = false;
    bool tooLarge = false;
    bool destinationRefused = false;
    std::exception_ptr failure;  // thrown by a handler

    /// Settles the body mode once the final head (not an interim 1xx one) has arrived.
    void headArrived() {
        if (mode) return;
        long status = headStatus;
        if (curl) curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200) return;
        response.status = static_cast<int>(status);
        try {
            mode = handlers.onHead ? handlers.onHead(response.status)
                                   : (handlers.onLine ? HTTPBodyMode::lines : HTTPBodyMode::collect);
        } catch (...) {
            failure = std::current_exception();
            mode = HTTPBodyMode::discard;
        }
    }

    /// Hands one whole line over; false stops the transfer.
    bool deliver(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (core::Task::isCancelled()) {
            cancelled = true;
            return false;
        }
        if (!handlers.onLine) return true;
        try {
            if (!handlers.onLine(line)) {
                stopped = true;
                return false;
            }
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
        return true;
    }

    /// Consumes one chunk of the body; false stops the transfer.
    bool consume(std::string_view data) {
        lastActivity = Clock::now();
        if (!mode) headArrived();
        if (failure) return false;
        if (core::Task::isCancelled()) {
            cancelled = true;
            return false;
        }
        received += data.size();
        if (request.maxBodyBytes && received > *request.maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        switch (mode.value_or(HTTPBodyMode::discard)) {
        case HTTPBodyMode::discard: stopped = true; return false;
        case HTTPBodyMode::collect: {
            const auto room = handlers.collectLimit - std::min(handlers.collectLimit, response.body.size());
            response.body.append(data.substr(0, room));
            if (response.body.size() >= handlers.collectLimit) {
                stopped = true;
                return false;
            }
            return true;
        }
        case HTTPBodyMode::lines: break;
        }
        // Lines are cut on raw bytes, so a UTF-8 sequence split between chunks is whole again
        // before anyone decodes it.
        std::size_t start = 0;
        while (start <= data.size()) {
            const auto end = data.find('\n', start);
            if (end == std::string_view::npos) {
                pendingLine.append(data.substr(start));
                break;
            }
            bool go = false;
            if (pendingLine.empty()) {
                go = deliver(data.substr(start, end - start));
            } else {
                pendingLine.append(data.substr(start, end - start));
                go = deliver(pendingLine);
                pendingLine.clear();
            }
            if (!go) return false;
            start = end + 1;
        }
        return true;
    }

    /// The last line when the body ended without a line end.
    void finish() {
        if (mode == HTTPBodyMode::lines && !stopped && !failure && !pendingLine.empty()) {
            const auto line = std::exchange(pendingLine, {});
            deliver(line);
        }
    }
};

/// One line of a response head; false stops the transfer.
bool headLine(Transfer& transfer, std::string_view line) {
    transfer.lastActivity = Clock::now();
    if (line.starts_with("HTTP/")) {
        // A new head (after an interim one): only the final head's fields are kept.
        transfer.response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && !transfer.mode) {
        transfer.response.headers.emplace_back(std::string(line.substr(0, colon)),
                                               core::text::trim(line.substr(colon + 1)));
    }
    if (line == "\r\n" || line == "\n") {
        transfer.headArrived();
        // A body to be discarded is not waited for.
        if (transfer.failure || transfer.mode == HTTPBodyMode::discard) {
            transfer.stopped = true;
            return false;
        }
    }
    return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    return headLine(*static_cast<Transfer*>(user), std::string_view(data, size * count)) ? size * count : 0;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    return transfer.consume(std::string_view(data, size * count)) ? size * count : 0;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (downloaded != transfer.lastDownloaded || uploaded != transfer.lastUploaded) {
        transfer.lastDownloaded = downloaded;
        transfer.lastUploaded = uploaded;
        transfer.lastActivity = Clock::now();
    }
    if (core::Task::isCancelled()) {
        transfer.cancelled = true;
        return 1;
    }
    return 0;
}

/// Opens the socket of a connection once its address is allowed.
curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.request.allowsAddress && !transfer.request.allowsAddress(address->addr)) {
        transfer.destinationRefused = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool hasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

/// A thread's easy and multi handles, kept between its requests: making a new pair (and the multi
/// handle's wake-up socket pair) for each costs more than a whole loopback request. One request
/// uses them at a time; a request made while they are in use (from a handler) gets its own.
struct ThreadHandles {
    ThreadHandles() = default;
    ThreadHandles(const ThreadHandles&) = delete;
    ThreadHandles& operator=(const ThreadHandles&) = delete;
    ~ThreadHandles() {
        if (easy) curl->easy_cleanup(easy);
        if (multi) curl->multi_cleanup(multi);
    }

    const CurlLibrary* curl = nullptr;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool inUse = false;
};

thread_local ThreadHandles threadHandles;

/// The handles of one request, released in the right order: the thread's own when they are free
/// and the request leaves nothing behind in them, else a pair of its own.
struct Handles {
    Handles(const CurlLibrary& library, bool reusable) : curl(library) {
        auto& kept = threadHandles;
        if (reusable && !kept.inUse) {
            kept.curl = &library;
            if (!kept.easy) kept.easy = curl.easy_init();
            if (!kept.multi) kept.multi = curl.multi_init();
            easy = kept.easy;
            multi = kept.multi;
            kept.inUse = borrowed = true;
        } else {
            easy = curl.easy_init();
            multi = curl.multi_init();
        }
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() {
        if (added) curl.multi_remove_handle(multi, easy);
        if (borrowed) {
            // Back to no option set, so the kept handle points at nothing of this request.
            if (easy) curl.easy_reset(easy);
            threadHandles.inUse = false;
        } else {
            if (easy) curl.easy_cleanup(easy);
            if (multi) curl.multi_cleanup(multi);
        }
        curl.slist_free_all(headers);
        curl.slist_free_all(pins);
    }

    const CurlLibrary& curl;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* pins = nullptr;
    bool added = false;
    bool borrowed = false;
};

void configure(Handles& handles, Transfer& transfer, char* errorBuffer) {
    const auto& request = transfer.request;
    const auto& curl = handles.curl;
    CURL* easy = handles.easy;
    curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A connection of its own: the address check below sees every connection the request makes.
    curl.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // Nothing one request learnt carries to the next on the same handles: no looked-up address,
    // no TLS session.
    curl.easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl.easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    if (request.totalTimeout) {
        curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout->count()));
    }
    // A proxy from the environment must not see what is sent to this machine's own server.
    if (request.noProxy || HTTPClient::isLoopback(request.url)) curl.easy_setopt(easy, CURLOPT_PROXY, "");
    if (request.allowsAddress) {
        curl.easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
        curl.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
    }
    for (const auto& pin : request.pinnedAddresses) handles.pins = curl.slist_append(handles.pins, pin.c_str());
    if (handles.pins) curl.easy_setopt(easy, CURLOPT_RESOLVE, handles.pins);

    if (request.method == "GET") {
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST") {
            curl.easy_setopt(easy, CURLOPT_POST, 1L);
        } else {
            curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    for (const auto& [name, value] : request.headers) {
        if (!HTTPClient::isToken(name) || hasLineBreakOrNul(value)) continue;
        handles.headers = curl.slist_append(handles.headers, (name + ": " + value).c_str());
    }
    // Large bodies would otherwise wait for a "100 Continue" that simple servers never send.
    handles.headers = curl.slist_append(handles.headers, "Expect:");
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, handles.headers);

    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
}

/// Where a redirect's Location points, made absolute against the URL of the request that got it.
std::string absoluteLocation(std::string_view base, std::string_view location) {
    const auto schemeEnd = base.find("://");
    const auto authorityEnd = base.find_first_of("/?#", schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3);
    const auto origin = base.substr(0, authorityEnd);
    const auto colon = location.find(':');
    if (colon != std::string_view::npos && colon < location.find_first_of("/?#")) return std::string(location);
    if (location.starts_with("//")) return std::string(base.substr(0, schemeEnd + 1)) + std::string(location);
    if (location.starts_with("/")) return std::string(origin) + std::string(location);
    auto path = authorityEnd == std::string_view::npos ? std::string_view("/") : base.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
    if (location.starts_with("?")) return std::string(origin) + std::string(path) + std::string(location);
    return std::string(origin) + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(location);
}

/// A request to this machine's own plain-HTTP server, without the transfer library.
HTTPResponse performLoopback(const HTTPRequest& request, const HTTPClient::Handlers& handlers) {
    core::Task::checkCancellation();
    Transfer transfer{nullptr, request, handlers};
    LoopbackHTTP::Receiver receiver;
    receiver.headLine = [&transfer](std::string_view line) {
        if (line.starts_with("HTTP/")) {
            const auto space = line.find(' ');
            transfer.headStatus = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
        }
        return headLine(transfer, line);
    };
    receiver.body = [&transfer](std::string_view bytes) { return transfer.consume(bytes); };
    const bool complete = LoopbackHTTP::perform(request, receiver);
    if (complete && !transfer.mode) transfer.headArrived();
    if (complete) transfer.finish();

    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (transfer.cancelled || core::Task::isCancelled()) throw core::CancellationError();
    if (transfer.tooLarge) {
        throw httpError(kBodyTooLargeCode,
                        core::L("The response is larger than ") +
                            std::to_string(*request.maxBodyBytes / (1024 * 1024)) + core::L(" MB and was stopped."));
    }
    if (complete && transfer.response.status >= 300 && transfer.response.status < 400) {
        for (const auto& [name, value] : transfer.response.headers) {
            if (core::text::equalsIgnoringCase(name, "Location") && !value.empty()) {
                transfer.response.redirectURL = absoluteLocation(request.url, value);
                break;
            }
        }
    }
    return std::move(transfer.response);
}

}  // namespace

HTTPResponse HTTPClient::perform(const HTTPRequest& request, const Handlers& handlers) {
    if (!isToken(request.method)) {
        throw httpError(invalidMethodCode, core::L("The request method is not valid."));
    }
    // Plain HTTP to this machine's own server (a local model) needs none of the transfer
    // library's protocols, and loading it costs megabytes that stay.
    if (LoopbackHTTP::serves(request)) return performLoopback(request, handlers);
    const auto& curl = curlLibrary();
    core::Task::checkCancellation();
    // Pinned answers stay in the multi handle's resolver cache for good: such a request does
    // not leave them to the thread's next one.
    Handles handles(curl, request.pinnedAddresses.empty());
    if (!handles.easy || !handles.multi) throw httpError(kSetupFailedCode, core::L("The request could not be made."));
    Transfer transfer{&curl, request, handlers};
    transfer.easy = handles.easy;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    configure(handles, transfer, errorBuffer);
    if (curl.multi_add_handle(handles.multi, handles.easy) != CURLM_OK) {
        throw httpError(kSetupFailedCode, core::L("The request could not be made."));
    }
    handles.added = true;

    // Declared after the handles, so it ends before they are released.
    CURLM* multi = handles.multi;
    const auto wake = core::Task::onCancel([&curl, multi] { curl.multi_wakeup(multi); });

    std::optional<CURLcode> result;
    bool idleTimedOut = false;
    transfer.lastActivity = Clock::now();
    while (!result) {
        int running = 0;
        if (curl.multi_perform(handles.multi, &running) != CURLM_OK) {
            throw httpError(kSetupFailedCode, core::L("The request could not be made."));
        }
        int queued = 0;
        while (CURLMsg* message = curl.multi_info_read(handles.multi, &queued)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        if (result) break;
        if (core::Task::isCancelled()) {
            transfer.cancelled = true;
            break;
        }
        const auto idle = Clock::now() - transfer.lastActivity;
        if (idle >= request.idleTimeout) {
            idleTimedOut = true;
            break;
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(request.idleTimeout - idle);
        const auto wait = std::clamp<long long>(remaining.count() + 1, 1, 1000);
        curl.multi_poll(handles.multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
    if (!transfer.mode && result == CURLE_OK) transfer.headArrived();
    if (result == CURLE_OK) transfer.finish();

    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (transfer.cancelled || core::Task::isCancelled()) throw core::CancellationError();
    if (transfer.destinationRefused && result != CURLE_OK) {
        throw httpError(destinationRefusedCode, core::L("The destination is not allowed."));
    }
    if (idleTimedOut) throw httpError(kIdleTimeoutCode, core::L("The request timed out."));
    if (transfer.tooLarge) {
        throw httpError(kBodyTooLargeCode,
                        core::L("The response is larger than ") +
                            std::to_string(*request.maxBodyBytes / (1024 * 1024)) + core::L(" MB and was stopped."));
    }
    if (result && *result != CURLE_OK && !transfer.stopped) {
        std::string description = errorBuffer[0] ? std::string(errorBuffer) : curl.easy_strerror(*result);
        throw httpError(static_cast<std::int64_t>(*result), std::move(description));
    }
    if (result == CURLE_OK) {
        char* location = nullptr;
        if (curl.easy_getinfo(handles.easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            transfer.response.redirectURL = location;
        }
    }
    return std::move(transfer.response);
}

HTTPResponse HTTPClient::fetch(const HTTPRequest& request, std::size_t limit) {
    Handlers handlers;
    handlers.onHead = [](int) { return HTTPBodyMode::collect; };
    handlers.collectLimit = limit;
    return perform(request, handlers);
}

bool HTTPClient::isLoopback(std::string_view url) {
    const auto parsed = core::URL::parse(url);
    if (!parsed) return false;
    auto host = core::text::lowercasedRoot(parsed->host().value_or(""));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool HTTPClient::isToken(std::string_view text) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x80 && std::isalnum(u)) || extra.find(c) != std::string_view::npos;
    });
}

}  // namespace app
