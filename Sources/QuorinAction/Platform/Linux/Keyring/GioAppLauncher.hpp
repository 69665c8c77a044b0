#pragma once

#include <string>

#include "Core/System/URL.hpp"

namespace app {

/// Launches an application's desktop entry with one URL through GIO, which runs the entry's Exec
/// line with the URL as one argument (never through a shell) or activates it over D-Bus when
/// the entry says so. GIO is opened on the first launch. Any thread.
class GioAppLauncher {
public:
    GioAppLauncher() = delete;

    /// `applicationID` names the entry ("firefox-esr" or "firefox-esr.desktop"), looked up in
    /// the XDG application folders. False when there is no such entry, GIO cannot be loaded or
    /// the launch failed (logged).
    static bool launch(const core::URL& url, const std::string& applicationID);
};

}  // namespace app
