/*
 * Carries out one HTTP/1.1 exchange over a plain socket to a server on this machine. The request
 * is first reduced to a target, and one that yields none is left to libcurl. The connection then
 * connects, sends and receives on a non-blocking socket, with a single poll loop that watches the
 * socket, the deadlines and cancellation together. The reader cuts the received bytes into head
 * lines and body and passes them to the receiver's callbacks on the calling thread. The steps must
 * run in the order connect, send, head, body, since each uses what the one before left in the
 * socket or buffer.
 */
#include "QuorinAction/Network/LoopbackHTTP.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Localization.hpp"
#include "Core/System/Posix.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"

namespace app {

namespace {

using LoopbackClock = std::chrono::steady_clock;

using LoopbackCode = HTTPClient::TransportCode;
// A head line longer than this is no server's.
constexpr std::size_t kLoopbackMaxHeadLine = 100 * 1024;

// Uses HTTPClient's error domain, so callers of HTTPClient::perform handle a failure here like one
// on the libcurl path.
core::Error loopbackError(std::int64_t code, std::string description) {
    return core::Error(HTTPClient::errorDomain, code, std::move(description));
}

struct LoopbackTarget {
    std::string host;  // as the Host field writes it ("[::1]" for IPv6)
    int port = 80;
    std::string path;  // path and query
    std::vector<sockaddr_storage> addresses;
};

// None means the request is not one for this code: another scheme, a host that is not loopback,
// credentials in the URL, or a port outside 1 to 65535. HTTPClient::perform then goes through
// libcurl, so none is a routing answer rather than a failure.
std::optional<LoopbackTarget> loopbackTarget(const HTTPRequest& request) {
    const auto url = core::URL::parse(request.url);
    if (!url || url->scheme() != "http" || !url->host() || !HTTPClient::isLoopback(request.url)) return std::nullopt;
    // Credentials in the address ("user:password@") are the transfer library's to send.
    const auto afterScheme = request.url.find("//");
    const auto authorityEnd = request.url.find_first_of("/?#", afterScheme == std::string::npos ? 0 : afterScheme + 2);
    if (request.url.substr(0, authorityEnd).find('@') != std::string::npos) return std::nullopt;
    LoopbackTarget target;
    auto host = core::text::lowercasedRoot(*url->host());
    // inet_pton does not accept the brackets of an IPv6 literal; they are put back below for the
    // Host field.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    target.port = url->port().value_or(80);
    if (target.port <= 0 || target.port > 65535) return std::nullopt;
    // Adds an address only when the text parses, so the result also tells which family a literal
    // host belongs to. sockaddr_storage has room for either family.
    const auto addIPv4 = [&](const char* text) {
        sockaddr_storage storage{};
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(target.port));
        if (::inet_pton(AF_INET, text, &address.sin_addr) != 1) return false;
        target.addresses.push_back(storage);
        return true;
    };
    const auto addIPv6 = [&](const char* text) {
        sockaddr_storage storage{};
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(target.port));
        if (::inet_pton(AF_INET6, text, &address.sin6_addr) != 1) return false;
        target.addresses.push_back(storage);
        return true;
    };
    if (host == "localhost") {
        // This machine's own name, never looked up, as the transfer library treats it.
        addIPv4("127.0.0.1");
        addIPv6("::1");
        target.host = host;
    } else if (addIPv4(host.c_str())) {
        target.host = host;
    } else if (addIPv6(host.c_str())) {
        target.host = "[" + host + "]";
    } else {
        return std::nullopt;
    }
    if (url->port()) target.host += ":" + std::to_string(target.port);
    target.path = url->encodedPath();
    if (target.path.empty()) target.path = "/";
    if (const auto query = url->query()) target.path += "?" + *query;
    return target;
}

// The length 3 is given explicitly because the literal holds a NUL; built from the bare literal,
// the view would end there and NUL would not be searched for.
bool loopbackHasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names are compared without regard to case, so a caller's "content-type" also keeps the default
// from being added a second time.
bool hasHeader(const HTTPRequest& request, std::string_view name) {
    return std::ranges::any_of(request.headers, [&](const auto& header) {
        return core::text::equalsIgnoringCase(header.first, name);
    });
}

// Builds the whole request as one string: request line, defaults the caller did not set, the
// caller's own fields, blank line, body. The method is written as it stands, which relies on
// HTTPClient::perform having checked that it is a token.
std::string loopbackRequestBytes(const HTTPRequest& request, const LoopbackTarget& target) {
    std::string bytes = request.method + " " + target.path + " HTTP/1.1\r\n";
    if (!hasHeader(request, "Host")) bytes += "Host: " + target.host + "\r\n";
    if (!hasHeader(request, "Accept")) bytes += "Accept: */*\r\n";
    // For GET and HEAD `request.body` is ignored and no framing field is added by default.
    const bool sendsBody = request.method != "GET" && request.method != "HEAD";
    if (sendsBody) {
        // What the transfer library sends for a body given as bytes.
        if (!hasHeader(request, "Content-Type")) bytes += "Content-Type: application/x-www-form-urlencoded\r\n";
        // Written for an empty body too, as "Content-Length: 0", so the server does not have to
        // guess whether a body follows.
        if (!hasHeader(request, "Content-Length")) bytes += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : request.headers) {
        // A line break inside a value would end the field early and let the rest be read as
        // further fields, so such a header is left out, as configure() does for libcurl.
        if (!HTTPClient::isToken(name) || loopbackHasLineBreakOrNul(value)) continue;
        bytes += name + ": " + value + "\r\n";
    }
    bytes += "\r\n";
    if (sendsBody) bytes += request.body;
    return bytes;
}

/// One exchange's socket, deadlines and wake-up on cancellation.
class LoopbackConnection {
public:
    // The eventfd turns a cancellation into something poll can wait for. It is never read, so once
    // written it stays readable and later polls return at once.
    explicit LoopbackConnection(const HTTPRequest& request)
        : request_(request), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!wakeFd_) throw loopbackError(HTTPClient::setupFailedCode, core::L("The request could not be made."));
        if (request.totalTimeout) totalDeadline_ = started_ + *request.totalTimeout;
    }

    // Stays owned by the connection; whoever writes to it must stop before the connection is
    // destroyed.
    int wakeFd() const { return wakeFd_.get(); }

    // Tries the addresses in order and keeps the first that connects. The connect timeout counts
    // from the construction of this object and covers all attempts together, so a second address
    // only gets the time the first one left.
    void connect(const LoopbackTarget& target) {
        const auto deadline = std::min(totalDeadline_.value_or(LoopbackClock::time_point::max()),
                                       started_ + request_.connectTimeout);
        bool refused = false;
        int lastError = ECONNREFUSED;
        for (const auto& storage : target.addresses) {
            const auto& address = reinterpret_cast<const sockaddr&>(storage);
            if (request_.allowsAddress && !request_.allowsAddress(address)) {
                // A refused address is skipped rather than fatal, because a later one may still be
                // allowed.
                refused = true;
                continue;
            }
            const socklen_t length = address.sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            core::UniqueFd fd(::socket(address.sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (!fd) {
                lastError = errno;
                continue;
            }
            // On a non-blocking socket, EINPROGRESS means the attempt is still under way; another
            // error ends this address and moves on to the next.
            if (::connect(fd.get(), &address, length) != 0) {
                if (errno != EINPROGRESS) {
                    lastError = errno;
                    continue;
                }
                // The deadline is shared by all addresses, so once it has passed there is no point
                // in trying the next.
                if (!waitFor(fd.get(), POLLOUT, deadline)) {
                    throw loopbackError(LoopbackCode::timedOut, "Connection timed out after " + elapsedText() + " milliseconds");
                }
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
                // The socket also becomes writable when the attempt failed, so only SO_ERROR tells
                // the two apart. With nobody listening it holds ECONNREFUSED.
                if (error != 0) {
                    lastError = error;
                    continue;
                }
            }
            // Only a connected socket is moved into the member; those of failed attempts are
            // closed when `fd` goes out of scope. The idle time starts afresh here, so connecting
            // does not use it up.
            socket_ = std::move(fd);
            lastActivity_ = LoopbackClock::now();
            return;
        }
        // If any address was refused and none connected, the refusal is reported in preference to
        // a connection error from another address.
        if (refused) throw loopbackError(HTTPClient::destinationRefusedCode, core::L("The destination is not allowed."));
        throw loopbackError(LoopbackCode::couldNotConnect, "Failed to connect to " + target.host + " port " +
                                                         std::to_string(target.port) + ": " + ::strerrordesc_np(lastError));
    }

    // send() may accept only part of the bytes, so the accepted part is cut off the front until
    // nothing is left. MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that
    // could end the process.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                lastActivity_ = LoopbackClock::now();
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The socket's send buffer is full; waiting for room counts against the idle
                // limit, which each accepted piece restarts.
                waitForActivity(POLLOUT);
                continue;
            }
            throw loopbackError(LoopbackCode::sendError, "Failed sending data to the peer");
        }
    }

    /// Appends what arrives to `buffer`; false once the peer has closed.
    bool receive(std::string& buffer) {
        char chunk[16 * 1024];
        for (;;) {
            const auto got = ::recv(socket_.get(), chunk, sizeof chunk, 0);
            if (got > 0) {
                buffer.append(chunk, static_cast<std::size_t>(got));
                // Counts head and body bytes alike; head() uses a count of zero to tell an empty
                // reply from a broken one.
                received_ += static_cast<std::size_t>(got);
                lastActivity_ = LoopbackClock::now();
                return true;
            }
            // Zero means the peer closed in an orderly way. Whether that is a normal end or a
            // cut-off answer is for the reader to decide.
            if (got == 0) return false;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitForActivity(POLLIN);
                continue;
            }
            throw loopbackError(LoopbackCode::receiveError, "Failure when receiving data from the peer");
        }
    }

    std::size_t received() const { return received_; }

private:
    std::string elapsedText() const {
        return std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(LoopbackClock::now() - started_).count());
    }

    /// Waits for `events` on the socket within the idle and total limits.
    void waitForActivity(short events) {
        for (;;) {
            // The idle deadline moves with the last byte sent or received. With an idle timeout of
            // 30 s and the last byte at 12 s, waiting ends at 42 s, or earlier at the total
            // deadline.
            const auto idleDeadline = lastActivity_ + request_.idleTimeout;
            const auto deadline = std::min(idleDeadline, totalDeadline_.value_or(LoopbackClock::time_point::max()));
            if (waitFor(socket_.get(), events, deadline)) return;
            // The total limit is checked first, so it names the error when both have passed; the
            // two failures carry different codes.
            if (totalDeadline_ && LoopbackClock::now() >= *totalDeadline_) {
                throw loopbackError(LoopbackCode::timedOut, "Operation timed out after " + elapsedText() + " milliseconds with " +
                                                           std::to_string(received_) + " bytes received");
            }
            if (LoopbackClock::now() >= idleDeadline) {
                throw loopbackError(HTTPClient::idleTimeoutCode, core::L("The request timed out."));
            }
        }
    }

    /// True once `fd` is ready for `events` (or has failed: the next call says how); false when
    /// `deadline` passed first. Throws on cancellation.
    bool waitFor(int fd, short events, LoopbackClock::time_point deadline) {
        for (;;) {
            if (core::Task::isCancelled()) throw core::CancellationError();
            const auto now = LoopbackClock::now();
            if (now >= deadline) return false;
            // Rounded up, because 0.4 ms cut to 0 would make poll return at once and the loop spin
            // until the deadline. The cap of 1000 ms below also has cancellation checked again at
            // least about once a second.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            pollfd fds[2] = {{fd, events, 0}, {wakeFd_.get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000)));
            if (ready < 0 && errno != EINTR) throw loopbackError(LoopbackCode::receiveError, "Waiting for the peer failed");
            if (fds[1].revents != 0 && core::Task::isCancelled()) throw core::CancellationError();
            if (ready > 0 && fds[0].revents != 0) return true;
        }
    }

    // Held by reference, so the request must outlive the connection.
    const HTTPRequest& request_;
    core::UniqueFd wakeFd_;
    core::UniqueFd socket_;
    // Must stay above `lastActivity_`, which is initialised from it.
    LoopbackClock::time_point started_ = LoopbackClock::now();
    LoopbackClock::time_point lastActivity_ = started_;
    std::optional<LoopbackClock::time_point> totalDeadline_;
    std::size_t received_ = 0;
};

/// A head's status and the fields that frame the body.
struct LoopbackHead {
    int status = 0;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
};

// Reads the three digits after the first space: "HTTP/1.1 200 OK" gives 200. Another version or a
// shorter or non-numeric code gives none, which head() reports as a reply that is not HTTP/1.x.
std::optional<int> loopbackStatus(std::string_view line) {
    if (!line.starts_with("HTTP/1.")) return std::nullopt;
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// Accepts digits only, with no sign, space or "0x". In base 16, "1a" gives 1 * 16 + 10 = 26.
std::optional<std::uint64_t> loopbackNumber(std::string_view text, int base) {
    // Fifteen digits keep the value below 2^60 even in base 16, so the multiplication below cannot
    // overflow.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

/// Reads the answer off the connection and hands it to the receiver.
class LoopbackReader {
public:
    LoopbackReader(LoopbackConnection& connection, const LoopbackHTTP::Receiver& receiver)
        : connection_(connection), receiver_(receiver) {}

    /// The next line (with its line end) of the answer; nothing when the peer closed first.
    std::optional<std::string> line() {
        for (;;) {
            if (const auto end = buffer_.find('\n', at_); end != std::string::npos) {
                // A copy, not a view, since the next fill() moves the buffer's contents.
                auto text = buffer_.substr(at_, end + 1 - at_);
                at_ = end + 1;
                return text;
            }
            // Checked while no line end has been found, so a peer that never sends one cannot make
            // the buffer grow without end.
            if (buffer_.size() - at_ > kLoopbackMaxHeadLine) {
                throw loopbackError(LoopbackCode::weirdReply, "The server sent a line too long to be HTTP");
            }
            if (!fill()) return std::nullopt;
        }
    }

    /// Reads the heads up to the final one; false when the receiver ended the exchange.
    bool head(LoopbackHead& head) {
        for (;;) {
            auto status = line();
            // A close before the first byte and a close later on are told apart by the byte count
            // and get different codes.
            if (!status) {
                if (connection_.received() == 0) throw loopbackError(LoopbackCode::gotNothing, "Empty reply from server");
                throw loopbackError(LoopbackCode::receiveError, "Failure when receiving data from the peer");
            }
            const auto code = loopbackStatus(*status);
            if (!code) throw loopbackError(LoopbackCode::weirdReply, "The server's answer is not HTTP/1.x");
            // Starts over for each head, so a field of an interim response does not frame the
            // final body.
            head = LoopbackHead{};
            head.status = *code;
            if (!receiver_.headLine(*status)) return false;
            for (;;) {
                auto field = line();
                if (!field) throw loopbackError(LoopbackCode::receiveError, "Failure when receiving data from the peer");
                // The blank line is passed on as well, before the test for it below: the receiver
                // in HTTPClient settles the body mode on it.
                if (!receiver_.headLine(*field)) return false;
                const auto text = core::text::trim(*field);
                if (text.empty()) break;
                const auto colon = text.find(':');
                if (colon == std::string::npos) continue;
                const auto name = std::string_view(text).substr(0, colon);
                const auto value = core::text::trim(std::string_view(text).substr(colon + 1));
                if (core::text::equalsIgnoringCase(name, "Content-Length")) {
                    head.contentLength = loopbackNumber(value, 10);
                    // A length that cannot be read is an error, since falling back to "until the
                    // peer closes" could wait on a connection the server keeps open.
                    if (!head.contentLength) throw loopbackError(LoopbackCode::weirdReply, "The server sent a bad Content-Length");
                } else if (core::text::equalsIgnoringCase(name, "Transfer-Encoding")) {
                    // The last coding decides the framing, so "gzip, chunked" counts as chunked
                    // too.
                    head.chunked = core::text::lowercasedRoot(value).ends_with("chunked");
                }
            }
            // An interim head (100 Continue, 103 Early Hints) comes before the real one.
            if (head.status >= 200 || head.status == 101) return true;
        }
    }

    /// Hands over `length` bytes of body, or all until the peer closes; false when the
    /// receiver ended the exchange.
    bool body(std::optional<std::uint64_t> length) {
        for (;;) {
            const auto available = buffer_.size() - at_;
            // Bytes that arrived along with the head are used first. With a length of 10 and 4
            // bytes buffered, 4 are handed over and 6 stay due; bytes beyond the length stay in
            // the buffer for line().
            const auto take = length ? std::min<std::uint64_t>(*length, available) : available;
            if (take > 0) {
                const bool go = receiver_.body(std::string_view(buffer_).substr(at_, static_cast<std::size_t>(take)));
                at_ += static_cast<std::size_t>(take);
                if (length) *length -= take;
                if (!go) return false;
            }
            // Tested before reading more, so a length of 0, or a body already buffered whole, ends
            // without waiting on an open connection.
            if (length && *length == 0) return true;
            if (!fill()) {
                // Without a length, the peer's close is the end of the body; with one, it means
                // that bytes are missing.
                if (!length) return true;
                throw loopbackError(LoopbackCode::partialFile,
                                    "transfer closed with " + std::to_string(*length) + " bytes remaining to read");
            }
        }
    }

    // Repeats size line, data and line end until a chunk of size 0. False when the receiver ended
    // the exchange, as in body().
    bool chunkedBody() {
        for (;;) {
            const auto sizeLine = line();
            if (!sizeLine) throw loopbackError(LoopbackCode::partialFile, "transfer closed with outstanding read data remaining");
            auto sizeText = core::text::trim(*sizeLine);
            // Drops a chunk extension: "1a;x=y" leaves "1a", which is 26 bytes.
            sizeText = sizeText.substr(0, sizeText.find(';'));
            const auto size = loopbackNumber(core::text::trim(sizeText), 16);
            if (!size) throw loopbackError(LoopbackCode::weirdReply, "The server sent a bad chunk");
            if (*size == 0) {
                // Trailer fields, up to the blank line.
                for (;;) {
                    const auto trailer = line();
                    // The data is already complete here, so a peer that closes during the trailer
                    // still counts as a full answer. Trailer fields are not passed to the
                    // receiver.
                    if (!trailer || core::text::trim(*trailer).empty()) return true;
                }
            }
            if (!body(*size)) return false;
            // Takes the line end after the chunk's data; left in the buffer, it would be read as
            // the next size line.
            const auto end = line();
            if (!end) throw loopbackError(LoopbackCode::partialFile, "transfer closed with outstanding read data remaining");
        }
    }

private:
    // Drops the consumed bytes before reading, so the buffer holds only what is still unread. This
    // invalidates views into it, so a view given to `receiver_.body` is good only during that
    // call.
    bool fill() {
        if (at_ > 0) {
            buffer_.erase(0, at_);
            at_ = 0;
        }
        return connection_.receive(buffer_);
    }

    LoopbackConnection& connection_;
    const LoopbackHTTP::Receiver& receiver_;
    std::string buffer_;
    std::size_t at_ = 0;
};

}  // namespace

// Pinned addresses are answers for libcurl's resolver, so a request with any goes there.
bool LoopbackHTTP::serves(const HTTPRequest& request) {
    return request.pinnedAddresses.empty() && loopbackTarget(request).has_value();
}

// True when the answer was read to its end, false when the receiver stopped it; the caller hands
// over a last unfinished line only after true. Failures and cancellation are thrown.
bool LoopbackHTTP::perform(const HTTPRequest& request, const Receiver& receiver) {
    const auto target = loopbackTarget(request);
    if (!target) throw loopbackError(HTTPClient::setupFailedCode, core::L("The request could not be made."));
    LoopbackConnection connection(request);
    const int wakeFd = connection.wakeFd();
    // Declared after `connection`, so it ends first and the callback does not write to a closed
    // descriptor.
    const auto wake = core::Task::onCancel([wakeFd] {
        // An eventfd takes writes of exactly eight bytes.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    });
    connection.connect(*target);
    connection.send(loopbackRequestBytes(request, *target));
    LoopbackReader reader(connection, receiver);
    LoopbackHead head;
    if (!reader.head(head)) return false;
    // These answers have no body, whatever their fields say. A HEAD answer may carry
    // "Content-Length: 500", and waiting for those bytes would end in a time-out or a partial-file
    // error.
    if (request.method == "HEAD" || head.status == 204 || head.status == 304 || head.status == 101) return true;
    // Chunked framing is tested first, so it wins over a Content-Length in the same head.
    if (head.chunked) return reader.chunkedBody();
    return reader.body(head.contentLength);
}

}  // namespace app
