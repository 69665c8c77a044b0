#pragma once

#include "QuorinAction/UI/Popup/Model/ScreenSpace.hpp"

namespace app {

/// The screens Qt knows now, in its order (the primary one first), as a `ScreenSpace`: each
/// screen's native X frame and work area, and its device pixel ratio. Needs the Qt application;
/// main thread.
ScreenSpace currentScreenSpace();

}  // namespace app
