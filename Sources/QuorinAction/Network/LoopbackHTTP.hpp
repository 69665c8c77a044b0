#pragma once

#include <functional>
#include <string_view>

#include "QuorinAction/Network/HTTPClient.hpp"

namespace app {

/// Plain HTTP/1.1 to a server on this machine, spoken over a socket of its own: a local model
/// server is reached without loading the transfer library, which brings the TLS, Kerberos and
/// LDAP libraries into the process (megabytes that stay). The request and its limits are those
/// of `HTTPClient`; the answer is handed over as the transfer library hands it: each line of
/// each head, then the body's bytes with the framing (length or chunks) taken off.
class LoopbackHTTP final {
public:
    /// Whether `perform` takes the request: "http" to "localhost" or a loopback address, with no
    /// user name in the URL and no pinned addresses.
    static bool serves(const HTTPRequest& request);

    struct Receiver {
        /// Each line of a head with its line end, the status line first and the blank line
        /// last; interim (1xx) heads come first. False ends the exchange.
        std::function<bool(std::string_view line)> headLine;
        /// The body's bytes as they arrive. False ends the exchange.
        std::function<bool(std::string_view bytes)> body;
    };

    /// Carries out the request: true once the whole answer was handed over, false when the
    /// receiver ended it. Throws `core::Error` in `HTTPClient::errorDomain` with the transfer
    /// library's codes for the same failures (7 no connection, 28 a deadline passed, 52 nothing
    /// answered, 55 and 56 sending and receiving, 18 an answer cut short, 8 no HTTP answer),
    /// `HTTPClient::idleTimeoutCode` and `HTTPClient::destinationRefusedCode`; and
    /// `core::CancellationError` at once when the current task is cancelled.
    static bool perform(const HTTPRequest& request, const Receiver& receiver);
};

}  // namespace app
