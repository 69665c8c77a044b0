#pragma once

#include <cstdint>
#include <string>

#include "Core/System/Error.hpp"
#include "Core/System/URL.hpp"

namespace app {

/// The user's words for a link or file that no program opened: what it was and why, from the
/// exit status of xdg-open (its documented codes). Shown in the error toast as it stands.
struct OpenFailure {
    /// "example.org", "“notes.ics”": short, and without the link's query (the selection).
    static std::string subject(const core::URL& url);
    /// "No application opens https links", "The file does not exist", ...
    static std::string reason(std::int32_t exitStatus, const core::URL& url);
    /// The error the result handler shows: "<reason> (<subject>)", the reason first as a toast
    /// shows only its start. The reason is logged at error level, the URL (it may carry the
    /// user's selection) privately.
    static core::Error error(const core::URL& url, const std::string& reason);
};

}  // namespace app
