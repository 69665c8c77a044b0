/*
 * Builds the popup's window controller for the Linux desktop from small adapters. Screen geometry
 * comes from the Qt side, actions come from the shared ActionCatalogue, and focus, palette rows
 * and paste probing go to DesktopServices. The panel and the bar draw nothing: the panel only
 * remembers what it was told, so the controller can run its whole sequence of framing, showing and
 * hiding. The adapters keep the DesktopServices they are given without owning it, so it has to
 * outlive the controller.
 */
#include "QuorinAction/Platform/Linux/DesktopPopup.hpp"

#include <QGuiApplication>

#include <unistd.h>

#include "QuorinAction/ActionCatalogue.hpp"
#include "QuorinAction/Platform/Linux/DesktopServices.hpp"
#include "QuorinAction/Platform/Linux/QtScreenSpace.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelState.hpp"

namespace app {

namespace {

class QtPopupScreens final : public PopupScreens {
public:
    // Asked anew on each call and not kept here, so a change of screens shows in the next answer.
    ScreenSpace screenSpace() const override { return currentScreenSpace(); }
};

// Works without desktop services too: there is then no frontmost application and reactivation does
// nothing.
class DesktopPopupFocus final : public PopupFocus {
public:
    explicit DesktopPopupFocus(DesktopServices* desktop) : desktop_(desktop) {}
    // Empty has three causes that the caller cannot tell apart: no desktop services, no frontmost
    // application, or this process itself being in front.
    std::optional<core::RunningApplication> frontmost() override {
        if (!desktop_) return std::nullopt;
        auto front = desktop_->frontmost().frontmost();
        if (front && front->processIdentifier == ::getpid()) return std::nullopt;  // never ours
        return front;
    }
    bool isOwnApplicationActive() const override {
        // Qt knows this process's own state, so the answer does not depend on desktop_ being set.
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    void reactivate(const core::RunningApplication& application) override {
        if (desktop_) desktop_->activate(application);
    }

private:
    DesktopServices* desktop_;
};

class CatalogueActionSource final : public PopupActionSource {
public:
    core::ActionList resolveActions(const core::ActionContext& context) override {
        return ActionCatalogue::shared().coordinator().resolveActions(context);
    }
    core::ActionList searchCatalog(const core::ActionContext& context) override {
        return ActionCatalogue::shared().coordinator().searchCatalog(context);
    }
};

// Holds a reference where the other adapters hold a pointer, so it can only be made when desktop
// services exist; makeDesktopPopup leaves the probe null otherwise.
class DesktopPasteProbe final : public PopupPasteProbe {
public:
    explicit DesktopPasteProbe(DesktopServices& desktop) : desktop_(desktop) {}
    std::optional<PopupControlling::PasteProbe> prepare(const gleaner::RunningApplication& application,
                                                        const core::AppPolicyContext& policy) override {
        return desktop_.preparePasteProbe(application, policy);
    }

private:
    DesktopServices& desktop_;
};

class DesktopPaletteRows final : public PaletteRowSwitch {
public:
    explicit DesktopPaletteRows(DesktopServices* desktop) : desktop_(desktop) {}
    void setActive(bool active) override {
        if (desktop_) desktop_->setPaletteRowsActive(active);
    }

private:
    DesktopServices* desktop_;
};

/// The panel's state and frame without a window, until the popup is drawn.
class UndrawnPopupPanel final : public PopupPanelPort {
public:
    core::Rect frame() const override { return frame_; }
    // The rule sees the requested frame, the present one and the panel's state, so the frame kept
    // may differ from the one asked for. Setters such as setHeightCap only record state; they do
    // not change a frame already set. The flag is ignored.
    void setFrame(const core::Rect& frame, bool) override { frame_ = PopupPanelFrameRule::setFrame(frame, frame_, state_); }
    bool isVisible() const override { return visible_; }
    void orderFrontWithoutActivation() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    void setAllowsKey(bool allowsKey) override { state_.allowsKey = allowsKey; }
    // Without a window there is no keyboard focus to take, so this has the same effect as
    // orderFrontWithoutActivation and does not consult allowsKey.
    void makeKeyAndOrderFront() override { visible_ = true; }
    void setPinBottomEdgeOnResize(bool pin) override { state_.pinBottomEdgeOnResize = pin; }
    void setReleasesBottomPinAfterGrowth(bool release) override { state_.releasesBottomPinAfterGrowth = release; }
    void setHorizontalAnchor(PopupHorizontalAnchor anchor) override { state_.horizontalAnchor = anchor; }
    void setHeightCap(double height) override { state_.heightCap = height; }
    void endUserDrag() override { state_.endUserDrag(); }
    void setIgnoresMouseEvents(bool) override {}
    // Both values are replaced together, so an empty work area clears the earlier one, and
    // screenVisibleFrame then answers empty as well.
    void setScreen(std::optional<std::size_t> screen, std::optional<core::Rect> workArea) override {
        state_.screen = screen;
        state_.workArea = workArea;
    }
    std::optional<core::Rect> screenVisibleFrame() const override { return state_.workArea; }
    // Content coordinates start at the frame's origin: with the origin at (100, 200), content
    // point (10, 5) is screen point (110, 205). screenToContent is the exact inverse, and the two
    // must stay so.
    core::Point contentToScreen(core::Point p) const override { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
    core::Point screenToContent(core::Point p) const override { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }

private:
    PopupPanelState state_;
    core::Rect frame_{};
    bool visible_ = false;
};

/// Binds nothing until the bar is drawn: no content, so the panel takes the 300 x 54 default.
class UndrawnBarView final : public PopupBarView {
public:
    void bind(PopupPanelPort&, PopupModeStore&, const PopupShowing&) override {}
    std::optional<core::Size> fittingSize() const override { return std::nullopt; }
    // False tells the caller that no field took the focus.
    bool focusSearchField() override { return false; }
};

}  // namespace

// A null desktop is allowed and gives a popup that still resolves actions but has no frontmost
// application, palette row switching or paste probe.
std::shared_ptr<PopupWindowController> makeDesktopPopup(core::SettingsStore& settings,
                                                        std::shared_ptr<core::Clock> clock, DesktopServices* desktop) {
    // Each call of makePanel gives a new panel with its own state, while the other adapters are
    // made once here and shared. The focus and palette row adapters take the pointer as it is and
    // check it on each use.
    return std::make_shared<PopupWindowController>(PopupWindowController::Collaborators{
        .settings = settings,
        .clock = std::move(clock),
        .makePanel = [] { return std::make_unique<UndrawnPopupPanel>(); },
        .barView = std::make_shared<UndrawnBarView>(),
        .screens = std::make_shared<QtPopupScreens>(),
        .focus = std::make_shared<DesktopPopupFocus>(desktop),
        .actions = std::make_shared<CatalogueActionSource>(),
        .paletteRows = std::make_shared<DesktopPaletteRows>(desktop),
        .pasteProbe = desktop ? std::make_shared<DesktopPasteProbe>(*desktop) : nullptr,
        .prewarmPaletteIndex = [](const core::ActionList& catalogue) { PaletteIndexCache::prewarmIndex(catalogue); },
    });
}

}  // namespace app
