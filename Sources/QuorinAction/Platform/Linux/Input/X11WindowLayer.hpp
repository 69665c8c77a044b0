#pragma once

#include <memory>

#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"
#include "QuorinAction/Platform/WindowLayer.hpp"

namespace app {

/// The window layer over EWMH hints, the XFixes input shape and the owner of the screen's
/// _NET_WM_CM_S selection, which a compositing manager holds; owner changes are read by the
/// watchers' shared reader and posted to the main queue. Requests go out on the watchers' shared
/// connection, which its reader lets go while it waits for the server.
class X11WindowLayer final : public WindowLayer {
public:
    /// Built on the main thread, which reads whether a compositor runs now.
    X11WindowLayer();
    ~X11WindowLayer() override;

    void makeFloating(WindowId window) override;
    void setInputRegion(WindowId window, const std::optional<std::vector<core::Rect>>& region) override;
    const core::Published<bool>& compositorPresent() const override { return compositorPresent_; }

    /// False without a display or XFixes: requests then do nothing and no compositor is seen.
    bool isAvailable() const { return events_ != nullptr && hasFixes_; }

private:
    void update(bool present);

    bool hasFixes_ = false;
    core::Published<bool> compositorPresent_{false};
    // Jobs posted by the reader find the layer through this only while it lives.
    std::shared_ptr<X11WindowLayer*> self_ = std::make_shared<X11WindowLayer*>(this);
    std::unique_ptr<X11EventThread> events_;
};

}  // namespace app
