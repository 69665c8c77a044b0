#pragma once

#include <functional>
#include <memory>

using Display = struct _XDisplay;
union _XEvent;

namespace app {

/// Events of the X server read on a thread of their own, for watchers of properties and
/// selections. The watchers of a process share one connection and one reader (each connection
/// holds the server's whole screen description, ~70 KiB): every handler sees every event the
/// watchers asked for and picks its own. Requests of a watcher go out on it too, under the lock
/// the reader takes only to read and hand out events, never while it waits for the server.
class X11EventThread {
public:
    /// Runs for every event, with the shared connection, on the reader thread or on a thread in
    /// `sync`, one at a time; it starts and ends no watch, sends no `run` or `sync` (the shared
    /// connection's lock is held while it runs), and takes no lock held around those.
    using Handler = std::function<void(Display*, const _XEvent&)>;

    /// Lets `setup` select the events on the shared connection (on the caller's thread, while the
    /// reader waits; opened first when no watcher has it open) and then hands them to `handler`.
    /// A window's event mask is one per connection: a setup adds to it (`addEvents`), never
    /// replaces it. What it asked for is in effect when this returns. Null when the display
    /// cannot be opened or `setup` answers false.
    static std::unique_ptr<X11EventThread> start(const std::function<bool(Display*)>& setup, Handler handler);
    /// Takes `mask` into the events the shared connection asks of `window`.
    static void addEvents(Display* display, unsigned long window, long mask);

    /// Runs `requests` on the calling thread with the shared connection (the reader and the
    /// handlers wait), then sends them. A request's own errors reach only its own reply: replies
    /// and errors are matched to requests by their sequence on the connection.
    void run(const std::function<void(Display*)>& requests);
    /// A round trip on the shared connection: every event the server sent before it has been
    /// handed to the handlers (here, on the calling thread, for those still queued) on return.
    void sync();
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
