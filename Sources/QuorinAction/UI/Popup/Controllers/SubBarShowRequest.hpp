#pragma once

#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarCallbacks.hpp"

namespace app {

class PopupModeStore;

/// Everything the sub-bar needs to open for a group. Screen coordinates in logical pixels.
struct SubBarShowRequest {
    core::ActionPtr group;
    int parentIndex = 0;
    core::ActionList subActions;
    core::Rect parentButtonScreenFrame;
    /// The bar panel's frame; none without one.
    std::optional<core::Rect> mainBarScreenFrame;
    bool isPinned = false;
    /// The fallback side: where the palette's results open.
    bool searchResultsAbove = false;
    /// The side the bar's own placement prefers; none: `searchResultsAbove`.
    std::optional<bool> mainBarAbove;
    std::string effectiveTheme;
    bool isDark = false;
    double scale = 1;
    core::ActionContext context;
    PopupModeStore* modeStore = nullptr;
    SubBarCallbacks callbacks;
};

}  // namespace app
