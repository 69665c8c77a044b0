#pragma once

#include <vector>

#include "Gleaner/GleanerMonitor.hpp"
#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// The screens Qt knows now, in its order (the primary one first), as a `ScreenSpace`: each
/// screen's native X frame and work area, and its device pixel ratio. Needs the Qt application;
/// main thread.
ScreenSpace currentScreenSpace();

/// Every screen with its work area (the panels' reserved strips left out) in native X pixels, as
/// captured points are: the native side of `currentScreenSpace()`. Main thread.
std::vector<gleaner::ScreenArea> currentScreenAreas();

}  // namespace app
