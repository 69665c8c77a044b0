#pragma once

#include <vector>

#include "Core/Selection/RunningApplication.hpp"

namespace app {

class WindowIdentityResolver;

/// The applications with a managed window on the desktop now, in the window manager's stacking
/// order, each once (its first window), named as the selection watcher names them. Empty without
/// an X display.
std::vector<core::RunningApplication> x11RunningApplications(WindowIdentityResolver& identities);

}  // namespace app
