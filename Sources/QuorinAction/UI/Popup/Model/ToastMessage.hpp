#pragma once

#include <string>
#include <string_view>

namespace app {

/// The text a toast shows for a message.
struct ToastMessage {
    ToastMessage() = delete;

    /// Line breaks (CR LF, LF, CR) become single spaces, the ends are trimmed of white space,
    /// and a text longer than `limit` characters (graphemes) keeps `limit` - 1 of them plus "…";
    /// below a limit of 2 it keeps `limit` characters and adds nothing.
    static std::string formatMessage(std::string_view message, int limit);
};

}  // namespace app
