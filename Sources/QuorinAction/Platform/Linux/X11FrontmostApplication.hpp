#pragma once

#include "QuorinAction/UI/StatusMenu.hpp"

namespace app {

/// The application of the window named by the root window's _NET_ACTIVE_WINDOW: its GTK
/// application id, else its WM_CLASS class; this process's own windows have no id.
class X11FrontmostApplication final : public FrontmostApplicationSource {
public:
    std::optional<RunningApplication> frontmost() override;
};

}  // namespace app
