/*
 * Decides by number whether an address is public. `isPublicAddress` picks the IPv4 or IPv6 test by
 * address family, and `standard` pairs it with the URL text rule of `JSNativeFetch`. Both tests
 * list what is refused, so an address outside the listed ranges passes, while an unknown family
 * does not.
 */
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "QuorinAction/Runtimes/JavaScript/JSNativeFetch.hpp"

namespace app {

namespace {

bool isPublicIPv4(std::uint32_t address) {
    struct Block {
        std::uint32_t network;
        int prefix;
    };
    static constexpr std::array<Block, 10> refused{{
        {0x00000000, 8},   // "this" network
        {0x0A000000, 8},   // private
        {0x64400000, 10},  // carrier-grade NAT
        {0x7F000000, 8},   // loopback
        {0xA9FE0000, 16},  // link-local, cloud metadata
        {0xAC100000, 12},  // private
        {0xC0A80000, 16},  // private
        {0xC6120000, 15},  // benchmarking
        {0xE0000000, 4},   // multicast
        {0xF0000000, 4},   // reserved, broadcast
    }};
    return std::none_of(refused.begin(), refused.end(), [&](const Block& block) {
        // A prefix must lie in 1 to 32: with 0 the shift would be by the full width, which is
        // undefined.
        const std::uint32_t mask = ~std::uint32_t{0} << (32 - block.prefix);
        return (address & mask) == block.network;
    });
}

bool isPublicIPv6(const std::uint8_t* bytes) {
    static constexpr std::array<std::uint8_t, 12> zeros{};
    // Unspecified, loopback and every IPv4-compatible form.
    if (std::memcmp(bytes, zeros.data(), zeros.size()) == 0) return false;
    // IPv4-mapped.
    if (std::memcmp(bytes, zeros.data(), 10) == 0 && bytes[10] == 0xff && bytes[11] == 0xff) return false;
    if ((bytes[0] & 0xfe) == 0xfc) return false;                     // fc00::/7 unique local
    // The mask keeps the top two bits of the second byte: febf:: gives 0x80 and is refused, fec0::
    // gives 0xc0 and goes on.
    if (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80) return false;  // fe80::/10 link-local
    if (bytes[0] == 0xff) return false;                               // ff00::/8 multicast
    if (bytes[0] == 0x20 && bytes[1] == 0x02) return false;           // 2002::/16 6to4
    static constexpr std::array<std::uint8_t, 12> nat64{0x00, 0x64, 0xff, 0x9b};
    if (std::memcmp(bytes, nat64.data(), nat64.size()) == 0) return false;  // 64:ff9b::/96
    return true;
}

}  // namespace

bool FetchDestinationPolicy::isPublicAddress(const sockaddr& address) {
    if (address.sa_family == AF_INET) {
        sockaddr_in v4{};
        // The caller's storage must be as large as its family's structure, as the copy reads past
        // a plain `sockaddr` for IPv6.
        std::memcpy(&v4, &address, sizeof v4);
        return isPublicIPv4(ntohl(v4.sin_addr.s_addr));
    }
    if (address.sa_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &address, sizeof v6);
        return isPublicIPv6(v6.sin6_addr.s6_addr);
    }
    return false;
}

const FetchDestinationPolicy& FetchDestinationPolicy::standard() {
    static const FetchDestinationPolicy policy{JSNativeFetch::isDestinationAllowed, isPublicAddress};
    return policy;
}

}  // namespace app
