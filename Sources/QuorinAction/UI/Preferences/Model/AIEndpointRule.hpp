#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

/// What the AI provider form does with an endpoint the user typed. The selected text travels to
/// that endpoint, so an address off this machine must be encrypted, unless the user agreed once
/// to send it to that host in the clear.
struct AIEndpointRule {
    AIEndpointRule() = delete;

    enum class Verdict {
        accepted,           // store it
        needsConfirmation,  // plain http to another machine whose host was never confirmed
        refused,            // not an http(s) address: never stored
    };
    struct Check {
        Verdict verdict = Verdict::refused;
        std::string endpoint;  // the text as it would be stored (white space trimmed)
        std::string host;      // lower-cased; empty when refused
        std::string message;   // for the field: why it was refused, or what confirming means
    };

    /// `confirmedHosts` are the hosts the user already agreed to reach without encryption.
    static Check check(std::string_view text, const std::vector<std::string>& confirmedHosts);
    /// "localhost" (and its subdomains), 127.0.0.0/8 and ::1 (also IPv4-mapped).
    static bool isLoopbackHost(std::string_view host);
};

}  // namespace app
