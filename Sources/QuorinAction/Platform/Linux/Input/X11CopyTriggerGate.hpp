#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "Gleaner/CopyTriggerGate.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

/// The copy trigger gate over the X server's window stack: every viewable top-level window from
/// the top, override-redirect ones (menus, tooltips, notifications) included, with its owner
/// process, application id, layer (from its type and state) and opacity. The stack is read
/// again only after the server reports a change to it (a top-level window created, mapped,
/// unmapped, moved, restacked, reparented or destroyed, or a property it was read from changed):
/// each gesture asks for it twice, and reading it costs dozens of round trips.
class X11CopyTriggerGate {
public:
    /// Null when there is no X server.
    static std::unique_ptr<X11CopyTriggerGate> create(std::shared_ptr<WindowIdentityResolver> identities);

    /// The on-screen windows, front to back.
    std::vector<gleaner::OnScreenWindowInfo> systemWindows();
    /// Whether a foreign window lies over `point` (screen coordinates, top-left origin); logs when
    /// it does.
    bool isForeignOverlayPresent(core::Point point);
    /// The same for a caller that has just read the front window's process (0: none): two round
    /// trips fewer on the gesture's path.
    bool isForeignOverlayPresent(core::Point point, pid_t frontmost);
    /// Asks now for what the next question confirms its kept stack with, without waiting for the
    /// answer: a caller that asks the server something else first (the front window) then finds
    /// the answer in hand. Answers older than `preparedLife` are not used.
    void prepare();
    static constexpr std::chrono::milliseconds preparedLife{50};

private:
    X11CopyTriggerGate(std::unique_ptr<X11Connection> connection, std::shared_ptr<WindowIdentityResolver> identities)
        : connection_(std::move(connection)), identities_(std::move(identities)) {}

    bool foreignOverlayAt(core::Point point, std::optional<pid_t> frontmost);
    // The caller holds the connection's lock for these.
    /// Takes the queued changes, after a round trip when `sync`; true when one concerns the stack.
    bool takeChanges(Display* display, bool sync);
    /// The stacking list `prepare` asked for, when it did lately; its reply taken either way.
    std::optional<std::vector<X11Windows::WindowId>> takePrepared(Display* display);
    void watch(Display* display, X11Windows::WindowId window);

    std::unique_ptr<X11Connection> connection_;
    std::shared_ptr<WindowIdentityResolver> identities_;
    bool watchingRoot_ = false;
    std::vector<unsigned long> watchedProperties_;  // atoms the stack is read from; the stacking list last
    std::vector<X11Windows::WindowId> stackOrder_;   // the stacking list the kept stack was read with
    std::optional<std::vector<gleaner::OnScreenWindowInfo>> stack_;  // until the next change
    // The request `prepare` sent for the stacking list, and when.
    std::optional<unsigned int> prepared_;
    std::chrono::steady_clock::time_point preparedAt_;
};

}  // namespace app
