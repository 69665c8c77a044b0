#pragma once

#include <memory>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/Effects/ActionResultHandler.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"

namespace app {

class DesktopServices;

/// The one entry the shell calls for the popup: it builds the popup window controller over this
/// session from the adapters in Views/Adapters/ (Qt's screens, the desktop's front window,
/// activation, paste probe and palette-row hotkeys, the shared action catalogue, the drawn panel
/// and toast); the panel window and its root view are made on an idle turn after the call.
struct PopupAssembly {
    PopupAssembly() = delete;

    /// `desktop` may be null (no input library): then nothing is remembered, probed or grabbed,
    /// and the panel has no window layer. Results are carried out by `resultHandler` (null: they
    /// fail with an error toast). Main thread.
    static std::shared_ptr<PopupWindowController> make(core::SettingsStore& settings, std::shared_ptr<core::Clock> clock,
                                                       DesktopServices* desktop,
                                                       std::shared_ptr<ActionResultHandler> resultHandler = nullptr);
};

}  // namespace app
