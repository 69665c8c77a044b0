#pragma once

#include <memory>

#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"
#include "QuorinAction/Platform/WorkspaceWatcher.hpp"

namespace app {

/// The active window and the current desktop from the root window's _NET_ACTIVE_WINDOW and
/// _NET_CURRENT_DESKTOP, read when the window manager changes them and posted to the main queue.
/// Built on the main thread, which reads the first values.
class X11WorkspaceWatcher final : public WorkspaceWatcher {
public:
    X11WorkspaceWatcher();
    ~X11WorkspaceWatcher() override;

    const core::Published<std::optional<WindowId>>& activeWindow() const override { return activeWindow_; }
    const core::Published<std::optional<std::uint32_t>>& currentDesktop() const override { return currentDesktop_; }

    /// False when the display could not be watched; the values then stay none.
    bool isWatching() const { return events_ != nullptr; }

private:
    void update(std::optional<WindowId> window, std::optional<std::uint32_t> desktop);

    core::Published<std::optional<WindowId>> activeWindow_;
    core::Published<std::optional<std::uint32_t>> currentDesktop_;
    // Jobs posted by the reader find the watcher through this only while it lives.
    std::shared_ptr<X11WorkspaceWatcher*> self_ = std::make_shared<X11WorkspaceWatcher*>(this);
    std::unique_ptr<X11EventThread> events_;
};

}  // namespace app
