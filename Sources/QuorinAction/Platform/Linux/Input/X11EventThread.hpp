#pragma once

#include <functional>
#include <memory>

using Display = struct _XDisplay;
union _XEvent;

namespace app {

/// Events of the X server read on a thread of their own, for watchers of properties and
/// selections. The watchers of a process share one connection and one reader (each connection
/// holds the server's whole screen description, ~70 KiB): every handler sees every event the
/// watchers asked for and picks its own. The connection belongs to the reader once it runs.
class X11EventThread {
public:
    /// Runs on the reader thread for every event, with the reader's connection; it starts and
    /// ends no watch (the reader holds the shared connection while it runs).
    using Handler = std::function<void(Display*, const _XEvent&)>;

    /// Lets `setup` select the events on the shared connection (on the caller's thread, while the
    /// reader waits; opened first when no watcher has it open) and then hands them to `handler`.
    /// A window's event mask is one per connection: a setup adds to it (`addEvents`), never
    /// replaces it. What it asked for is in effect when this returns. Null when the display
    /// cannot be opened or `setup` answers false.
    static std::unique_ptr<X11EventThread> start(const std::function<bool(Display*)>& setup, Handler handler);
    /// Takes `mask` into the events the shared connection asks of `window`.
    static void addEvents(Display* display, unsigned long window, long mask);
    /// No call of the handler runs after it returns; the last watcher's going stops the reader
    /// and closes the connection.
    ~X11EventThread();
    X11EventThread(const X11EventThread&) = delete;
    X11EventThread& operator=(const X11EventThread&) = delete;

    class Reader;

private:
    X11EventThread(std::shared_ptr<Reader> reader, const Handler* handler);

    std::shared_ptr<Reader> reader_;
    const Handler* handler_;
};

}  // namespace app
