#pragma once

#include <optional>
#include <string>

namespace app {

/// The one runner of AppleScript source. This desktop has no AppleScript tool, so every run
/// fails at once with "AppleScript is not available on this system." and starts no process:
/// the callers (the AppleScript action, the browser-tab opener) already handle a failed run.
class AppleScriptRunner final {
public:
    static constexpr const char* errorDomain = "AppleScriptAction";

    static AppleScriptRunner& shared();

    /// The script's trimmed output; `timeout` in seconds, none for the process runner's default.
    /// Throws core::Error (`errorDomain`, 1) here, as no runner exists.
    std::string run(const std::string& source, std::optional<double> timeout = std::nullopt) const;
};

}  // namespace app
