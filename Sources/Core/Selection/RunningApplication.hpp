#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace core {

/// An application with a window on the desktop: the process behind the window, the window
/// itself and the application's id (desktop-entry id, else WM_CLASS class) and display name.
/// Equal when every field is.
struct RunningApplication {
    pid_t processIdentifier = 0;                  // 0 when the window names no process
    std::optional<std::string> bundleIdentifier;  // application id; absent when none is known
    std::optional<std::string> localizedName;
    std::uint64_t window = 0;  // the X window the user works in; 0 when unknown
    bool isRegular = true;     // a normal application window, not a panel, dock or desktop

    bool operator==(const RunningApplication&) const = default;
};

}  // namespace core
