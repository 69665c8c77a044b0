#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace app {

/// What went wrong with a request to the local model server, in the user's words and with the
/// server's address, so the card says what to do: start the server, fix the address, look at
/// the server's own message.
struct LocalServerErrors {
    /// The base URL as shown: any user name and password in it left out.
    static std::string displayedEndpoint(std::string_view baseURL);
    /// Rethrows `failure` reworded for the server at `baseURL`: a transport error of the HTTP
    /// client, an HTTP status, an answer in no known format. Logs the words (public) on the AI
    /// channel. Cancellation and the input's own errors pass unchanged.
    [[noreturn]] static void rethrowInUserWords(std::exception_ptr failure, std::string_view baseURL);
};

}  // namespace app
