#pragma once

#include <cstdint>
#include <optional>

#include "Core/System/Subject.hpp"

namespace app {

/// Which window is active and which desktop shows, as the window manager announces them
/// (the popup hides when either changes under it). Values change on the main thread only, and
/// only when they differ from the last ones.
class WorkspaceWatcher {
public:
    using WindowId = std::uint64_t;

    virtual ~WorkspaceWatcher() = default;

    /// The active window; none when none is active or no window manager says.
    virtual const core::Published<std::optional<WindowId>>& activeWindow() const = 0;
    /// The desktop shown, counted from 0; none when no window manager says.
    virtual const core::Published<std::optional<std::uint32_t>>& currentDesktop() const = 0;
};

}  // namespace app
