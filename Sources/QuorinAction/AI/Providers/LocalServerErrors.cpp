/*
 * Turns a failed request to the local AI server into an error whose text the user can act on. The
 * address is first stripped of credentials, because it goes into both the message and the log. The
 * stored exception is then rethrown to find out its type: HTTP statuses, unreadable answers and
 * transport failures get new words, which are logged and thrown in place of the old ones.
 * Everything else leaves as it came.
 */
#include "QuorinAction/AI/Providers/LocalServerErrors.hpp"

#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/Network/HTTPClient.hpp"

namespace app {

namespace {

// The transfer library's result codes the user can act on.
using TransportCode = HTTPClient::TransportCode;

std::string transportWords(const core::Error& error, const std::string& at) {
    switch (error.code()) {
        case TransportCode::couldNotConnect:
            return core::L("Couldn't reach the AI server at ") + at + core::L(". Is it running?");
        case TransportCode::couldNotResolveHost:
            return core::L("Couldn't find the AI server at ") + at + core::L(": its host name is unknown.");
        case TransportCode::timedOut:
        case HTTPClient::idleTimeoutCode:
            return core::L("The AI server at ") + at + core::L(" did not answer in time.");
        case TransportCode::gotNothing:
        case TransportCode::sendError:
        case TransportCode::receiveError:
            return core::L("The AI server at ") + at + core::L(" closed the connection without an answer.");
        default:
            return core::L("The request to the AI server at ") + at + core::L(" failed: ") + error.description();
    }
}

}  // namespace

std::string LocalServerErrors::displayedEndpoint(std::string_view baseURL) {
    std::string shown(baseURL);
    const auto scheme = shown.find("://");
    const auto authority = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = shown.find_first_of("/?#", authority);
    const auto at = shown.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= authority) shown.erase(authority, at + 1 - authority);
    return shown;
}

// `failure` must hold an exception, as rethrowing a null pointer is undefined.
void LocalServerErrors::rethrowInUserWords(std::exception_ptr failure, std::string_view baseURL) {
    const auto at = displayedEndpoint(baseURL);
    auto tell = [](const std::string& words) { core::Log::ai().error("{}", core::pub(words)); };
    try {
        std::rethrow_exception(failure);
    } catch (const AIError& error) {
        std::string words;
        if (error.kind() == AIError::Kind::httpStatus) {
            words = core::L("The AI server at ") + at + core::L(" refused the request (HTTP ") +
                    std::to_string(error.statusCode()) + ")";
            words += error.payload() && !error.payload()->empty() ? ": " + *error.payload() : std::string(".");
        } else if (error.kind() == AIError::Kind::invalidResponse) {
            words = core::L("The AI server at ") + at + core::L(" answered in a format Velloq does not understand.");
        } else {
            throw;
        }
        tell(words);
        throw error.reworded(words);
    } catch (const core::Error& error) {
        if (error.domain() != HTTPClient::errorDomain || error.code() == HTTPClient::bodyTooLargeCode) throw;
        // The client's own description is logged first, since for the codes with fixed wording the
        // error thrown below no longer has it.
        core::Log::ai().notice("Local LLM transport error: {}", core::pub(error.description()));
        const auto words = transportWords(error, at);
        tell(words);
        // Domain and code stay the same, so callers can still tell failures apart by them.
        throw core::Error(error.domain(), error.code(), words);
    }
}

}  // namespace app
