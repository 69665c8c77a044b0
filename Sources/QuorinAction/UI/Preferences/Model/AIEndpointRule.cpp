/*
 * Decides whether an endpoint typed by the user can be stored, needs the user's agreement first,
 * or is refused. check() trims and parses the text, tests scheme and host, and then asks
 * isLoopbackHost() whether plain http would stay on this machine. That test goes by the host's
 * spelling alone and resolves no names.
 */
#include "QuorinAction/UI/Preferences/Model/AIEndpointRule.hpp"

#include <algorithm>
#include <arpa/inet.h>

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"

namespace app {

namespace {

bool isLoopbackIPv4(const std::string& host) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

bool AIEndpointRule::isLoopbackHost(std::string_view rawHost) {
    std::string host = core::text::lowercasedRoot(rawHost);
    // A fully qualified name may end in a dot, so "localhost." counts as "localhost".
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host == "localhost" || core::text::endsWith(host, ".localhost")) return true;
    if (isLoopbackIPv4(host)) return true;
    in6_addr address{};
    if (::inet_pton(AF_INET6, host.c_str(), &address) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&address)) return true;
    if (!IN6_IS_ADDR_V4MAPPED(&address)) return false;
    const auto* bytes = address.s6_addr;
    return bytes[12] == 127;
}

AIEndpointRule::Check AIEndpointRule::check(std::string_view text, const std::vector<std::string>& confirmedHosts) {
    Check result;
    result.endpoint = core::text::trim(text);
    const auto refuse = [&result] {
        result.verdict = Verdict::refused;
        // A refused result carries no host, but the trimmed text stays in endpoint.
        result.host.clear();
        result.message = core::L("Enter a web address that starts with http:// or https://, such as http://127.0.0.1:1234/v1.");
        return result;
    };
    const auto url = core::URL::parse(result.endpoint);
    if (!url) return refuse();
    const auto scheme = url->scheme();
    if (scheme != "http" && scheme != "https") return refuse();
    const auto host = url->host();
    if (!host || host->empty()) return refuse();
    result.host = core::text::lowercasedRoot(*host);
    // Confirmed hosts are compared as whole strings with the lower-cased host, so the list must
    // hold them in lower case, and agreeing to one host does not cover its subdomains.
    if (scheme == "https" || isLoopbackHost(result.host) ||
        std::find(confirmedHosts.begin(), confirmedHosts.end(), result.host) != confirmedHosts.end()) {
        result.verdict = Verdict::accepted;
        return result;
    }
    result.verdict = Verdict::needsConfirmation;
    result.message = core::L("The selected text you send to AI will travel to %@ unencrypted, where others on the "
                             "network can read it. Use https:// to avoid this.");
    if (const auto at = result.message.find("%@"); at != std::string::npos) result.message.replace(at, 2, result.host);
    return result;
}

}  // namespace app
