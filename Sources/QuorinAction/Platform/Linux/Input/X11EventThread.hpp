#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

using Display = struct _XDisplay;
union _XEvent;

namespace app {

/// A connection to the X server whose events are read on a thread of its own, for watchers of
/// properties and selections. The connection belongs to the reader once it runs.
class X11EventThread {
public:
    /// Runs on the reader thread for every event, with the reader's connection.
    using Handler = std::function<void(Display*, const _XEvent&)>;

    /// Opens DISPLAY, lets `setup` select the events (on the caller's thread, before the reader
    /// starts) and starts reading. Null when the display cannot be opened or `setup` answers false.
    static std::unique_ptr<X11EventThread> start(const std::function<bool(Display*)>& setup, Handler handler);
    /// Stops the reader and closes the connection; no call of the handler runs after it returns.
    ~X11EventThread();
    X11EventThread(const X11EventThread&) = delete;
    X11EventThread& operator=(const X11EventThread&) = delete;

private:
    X11EventThread(Display* display, int wake, Handler handler);
    void read();

    Display* display_;
    int wake_;
    Handler handler_;
    std::thread reader_;
};

}  // namespace app
