#pragma once

#include <optional>

#include "Core/Selection/RunningApplication.hpp"

namespace app {

/// The application whose window is active now (X11: _NET_ACTIVE_WINDOW), with its process and
/// that window. One source serves the selection monitor, the hotkeys and the tray. Any thread.
class FrontmostApplicationSource {
public:
    virtual ~FrontmostApplicationSource() = default;
    virtual std::optional<core::RunningApplication> frontmost() = 0;
};

}  // namespace app
