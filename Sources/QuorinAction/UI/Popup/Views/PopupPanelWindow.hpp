#pragma once

#include <QAbstractNativeEventFilter>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Model/PanelKeyboardStretch.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelState.hpp"

struct xcb_configure_notify_event_t;
struct xcb_expose_event_t;

namespace app {

class WindowLayer;

/// The popup's floating panel: one top-level window for the process that floats above every
/// other window without taking the keyboard (a tool window that bypasses the window manager,
/// so a focused full-screen window cannot cover it) and takes it only in key mode. Every frame
/// passes through the panel frame rule. With a compositing manager the window is translucent
/// and the surfaces draw their shadows in its transparent margin; without one it is shaped to
/// the surfaces. Pointer input is limited to the part inside the 28-pixel margin, so clicks
/// there reach the window below. Main thread.
class PopupPanelWindow final : public PopupPanelPort {
public:
    /// `layer` may be null (no window layer): then no input shape is set and no compositor is
    /// seen.
    explicit PopupPanelWindow(WindowLayer* layer);
    ~PopupPanelWindow() override;

    /// The panel's content (the root view); the window takes ownership and sizes it to the frame.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return content_; }
    /// The visible surfaces in content coordinates, for the window's shape without a compositor.
    void setShapeProvider(std::function<QRegion()> provider);
    /// Reshapes after the surfaces changed.
    void updateShape();
    QWidget& window() const { return *window_; }
    const PopupPanelState& state() const { return state_; }
    bool isTranslucent() const { return compositor_; }

    core::Rect frame() const override { return frame_; }
    void setFrame(const core::Rect& frame, bool display) override;
    bool isVisible() const override;
    void orderFrontWithoutActivation() override;
    void orderOut() override;
    void setAllowsKey(bool allowsKey) override;
    void makeKeyAndOrderFront() override;
    bool isKeyWindow() const override;
    bool isAwaitingKeyboard() const override { return keyboard_.isAwaiting(); }
    bool holdsKeyboard() const override { return keyboard_.holds(); }
    void setPinBottomEdgeOnResize(bool pin) override { state_.pinBottomEdgeOnResize = pin; }
    bool pinsBottomEdgeOnResize() const override { return state_.pinBottomEdgeOnResize; }
    void setReleasesBottomPinAfterGrowth(bool release) override { state_.releasesBottomPinAfterGrowth = release; }
    void setHorizontalAnchor(PopupHorizontalAnchor anchor) override { state_.horizontalAnchor = anchor; }
    void setHeightCap(double height) override { state_.heightCap = height; }
    void endUserDrag() override { state_.endUserDrag(); }
    void setIgnoresMouseEvents(bool ignores) override;
    void setScreen(std::optional<std::size_t> screen, std::optional<core::Rect> workArea) override;
    std::optional<core::Rect> screenVisibleFrame() const override { return state_.workArea; }
    core::Point contentToScreen(core::Point point) const override;
    core::Point screenToContent(core::Point point) const override;
    void setOnResignKey(std::function<void()> onResignKey) override { onResignKey_ = std::move(onResignKey); }

    /// The window flags of a panel: a tool window above the others that bypasses the window
    /// manager and, outside key mode, does not accept focus.
    static Qt::WindowFlags flags(bool acceptsFocus);

private:
    void applyInputRegion();
    void setCompositor(bool present);
    void focusWindowChanged(QWindow* focus);
    /// The X server's focus events for the panel's window, in the order it sent them.
    void serverFocusChanged(bool in);
    /// The server's focus is in a window of this process.
    bool serverFocusIsOurs() const;
    /// Widens an exposure of the shaped window to the whole window.
    void widenExposure(xcb_expose_event_t& expose) const;
    /// Lets the toolkit take the place a configure notice of the panel's window tells.
    void vouchForPlace(xcb_configure_notify_event_t& configure) const;
    /// Tells the server's clients that the panel's window has no frame, once per native window.
    void declareNoFrame();
    /// Gives back the pixels of a hidden window showing more than a bar.
    void releaseLargePixels();
    class ServerEventFilter;

    WindowLayer* layer_;
    std::unique_ptr<QWidget> window_;
    QWidget* content_ = nullptr;
    std::function<QRegion()> shapeProvider_;
    PopupPanelState state_;
    core::Rect frame_{};
    bool ignoresMouse_ = false;
    /// Made key while it may take the keyboard, until hidden or no longer allowed to.
    bool madeKey_ = false;
    bool compositor_ = false;
    /// Shaped to its surfaces (no compositor).
    bool shaped_ = false;
    /// The native window last told it has no frame, and the atom that tells it.
    std::uint32_t framelessWindow_ = 0;
    std::uint32_t frameExtentsAtom_ = 0;
    core::Subscription compositorSubscription_;
    std::function<void()> onResignKey_;
    QMetaObject::Connection focusConnection_;
    PanelKeyboardStretch keyboard_;
    /// On X the server's focus events tell the keyboard's moves; the toolkit's focus (elsewhere,
    /// offscreen in tests) folds a loss and a gain close together into no change at all. The
    /// window's exposures pass here too, to be widened, and its configure notices.
    std::unique_ptr<QAbstractNativeEventFilter> serverEvents_;
};

}  // namespace app
