#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/Effects/ActionResultHandler.hpp"
#include "QuorinAction/UI/Popup/Controllers/MenuTracking.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupWindowController.hpp"

namespace app {

class AIServiceManager;
class DesktopServices;

/// The one entry the shell calls for the popup: it builds the popup window controller over this
/// session from the adapters in Views/Adapters/ (Qt's screens, the desktop's front window,
/// activation, paste probe and palette-row hotkeys, the shared action catalogue, the drawn panel
/// and toast), and owns the state the popup's views and monitors share: the pointer over the bar
/// and over the sub-bar, and the tracking of this application's menus. It outlives the
/// controllers it makes. Main thread.
class PopupAssembly final {
public:
    PopupAssembly() = default;
    PopupAssembly(const PopupAssembly&) = delete;
    PopupAssembly& operator=(const PopupAssembly&) = delete;

    /// The tray menu reports its opening and closing here.
    MenuTracking& menuTracking() { return menus_; }

    /// What the popup uses of the session. Everything may be empty (no input library): then
    /// nothing is remembered, probed or grabbed, and the panel has no window layer.
    struct Session {
        DesktopServices* desktop = nullptr;
        /// Grabs the palette-row hotkeys while the palette shows.
        std::function<void(bool)> setPaletteRowsActive = {};
        /// Starts a paste probe for the selection's application on a worker.
        std::function<std::optional<PopupControlling::PasteProbe>(const gleaner::RunningApplication&,
                                                                  const core::AppPolicyContext&)>
            preparePasteProbe = {};
    };

    /// The popup window controller; the panel window and its root view are made on an idle turn
    /// after the call. Results are carried out by `resultHandler` (null: they fail with an error
    /// toast). The AI runs read `ai`.
    std::shared_ptr<PopupWindowController> make(core::SettingsStore& settings, AIServiceManager& ai,
                                                std::shared_ptr<core::Clock> clock, Session session,
                                                std::shared_ptr<ActionResultHandler> resultHandler = nullptr);

private:
    PopupHoverState barHover_;
    PopupHoverState subBarHover_;
    MenuTracking menus_;
};

}  // namespace app
