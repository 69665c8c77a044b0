#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Core/System/URL.hpp"

struct sockaddr;

namespace app {

/// Where a script's fetch may go, checked twice: the URL's text before the request and before
/// each redirect hop, and every address a connection is about to be opened to, so a public name
/// that resolves inward, an integer or short IPv4 form, or a name re-bound between the two checks
/// still fails. `standard()` is the one the application uses; tests open loopback with their own.
struct FetchDestinationPolicy {
    std::function<bool(const core::URL& url)> allowsURL;
    std::function<bool(const sockaddr& address)> allowsAddress;
    /// "host:port:address" answers the resolver gives instead of looking those names up.
    std::vector<std::string> pinnedAddresses = {};

    /// The URL rule of the scripts' fetch and `isPublicAddress`.
    static const FetchDestinationPolicy& standard();

    /// Whether a script may connect to the address: none of loopback, 0/8, 10/8, 100.64/10,
    /// 169.254/16, 172.16/12, 192.168/16, 198.18/15, 224/4, 240/4, the unspecified and loopback
    /// IPv6 addresses, fc00::/7, fe80::/10, ff00::/8, 64:ff9b::/96, 2002::/16, and no IPv4-mapped
    /// or IPv4-compatible IPv6 form. Any other family is refused.
    static bool isPublicAddress(const sockaddr& address);
};

}  // namespace app
