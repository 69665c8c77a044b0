#pragma once

#include <functional>
#include <string>

#include "Core/System/URL.hpp"

namespace app {

/// Opens a URL with one application: a browser (Core's `BrowserDetector`) or any other through
/// its desktop entry, which gets the URL as one argument and opens it in a new tab or window as
/// the application does; when that fails, the user's default application opens it. Never a
/// shell. Any thread.
class BrowserTabOpener {
public:
    /// Launches the desktop entry of `applicationID` with the URL; false when it could not.
    using Launch = std::function<bool(const core::URL& url, const std::string& applicationID)>;
    using OpenDefault = std::function<void(const core::URL& url)>;

    BrowserTabOpener(Launch launch, OpenDefault openDefault);

    /// A failed launch is logged and followed by the default application, whose failure to open
    /// it is thrown.
    void open(const core::URL& url, const std::string& applicationID) const;

private:
    Launch launch_;
    OpenDefault openDefault_;
};

}  // namespace app
