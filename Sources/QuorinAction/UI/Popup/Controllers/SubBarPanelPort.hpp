#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarCallbacks.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHorizontalAnchor.hpp"

namespace app {

class PopupModeStore;

/// The sub-bar's floating panel and the view it hosts. Frames are screen coordinates (logical
/// pixels, origin top-left); `setFrame` passes the request through the sub-bar's frame rule
/// (width cap, anchor, screen clamp). Main thread.
class SubBarPanelPort {
public:
    /// The view of one opening: the group's members, how they look, what they run, and how the
    /// view reports back to the sub-bar's controller.
    struct Content {
        core::ActionList subActions;
        std::string effectiveTheme;
        bool isDark = false;
        double scale = 1;
        core::ActionContext context;
        PopupModeStore* modeStore = nullptr;
        SubBarCallbacks callbacks;
        /// The pointer entered (true) or left (false) the view.
        std::function<void(bool)> onHoverChange;
        std::function<void(PopupHorizontalAnchor)> onPaginationAnchor;
        std::function<void(core::Size)> onContentSizeChange;
        /// Text, the button's frame in the panel (origin top-left), theme and darkness.
        std::function<void(const std::string&, const core::Rect&, const std::string&, bool)> onShowTooltip;
        std::function<void()> onHideTooltip;
    };

    virtual ~SubBarPanelPort() = default;

    /// Builds the view for `content` as the panel's content and lays it out.
    virtual void present(Content content) = 0;
    /// Drops the content view.
    virtual void removeContent() = 0;
    /// The laid-out content's natural size.
    virtual core::Size fittingSize() const = 0;
    virtual core::Rect frame() const = 0;
    virtual void setFrame(const core::Rect& frame) = 0;
    virtual bool isVisible() const = 0;
    /// On screen above the bar, without taking the keyboard.
    virtual void orderFrontWithoutActivation() = 0;
    virtual void orderOut() = 0;
    virtual void setHorizontalAnchor(PopupHorizontalAnchor anchor) = 0;
};

}  // namespace app
