#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

/// The shared connection and its reader thread. Handlers run, and the connection is used, only
/// under `mutex`; the reader lets it go while it waits for the server.
class X11EventThread::Reader {
public:
    static std::shared_ptr<Reader> open() {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return nullptr;
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            XCloseDisplay(display);
            return nullptr;
        }
        auto reader = std::make_shared<Reader>(display, wake);
        reader->thread_ = std::thread([raw = reader.get()] { raw->read(); });
        return reader;
    }

    Reader(Display* display, int wake) : display_(display), wake_(wake) {}

    ~Reader() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        poke();
        if (thread_.joinable()) thread_.join();
        ::close(wake_);
        XCloseDisplay(display_);
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    /// The handler's place, or null when `setup` refused.
    const Handler* add(const std::function<bool(Display*)>& setup, Handler handler) {
        const std::lock_guard lock(mutex_);
        if (!setup(display_)) return nullptr;
        // What the setup asked for is in effect once the watch starts: a change made after
        // `start` returns is reported.
        XSync(display_, False);
        handlers_.push_back(std::move(handler));
        // Events that came with the setup's replies wait in Xlib's queue, where the reader's
        // wait on the socket does not see them.
        poke();
        return &handlers_.back();
    }

    void run(const std::function<void(Display*)>& requests) {
        const std::lock_guard lock(mutex_);
        requests(display_);
        XFlush(display_);
        // Replies read for the requests may have brought events into Xlib's queue, where the
        // reader's wait on the socket does not see them.
        if (XEventsQueued(display_, QueuedAlready) > 0) poke();
    }

    void sync() {
        const std::lock_guard lock(mutex_);
        XSync(display_, False);
        dispatchQueued();
    }

    void remove(const Handler* handler) {
        const std::lock_guard lock(mutex_);
        handlers_.remove_if([handler](const Handler& each) { return &each == handler; });
    }

private:
    void poke() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    // The caller holds `mutex_`.
    void dispatchPending() {
        while (XPending(display_) > 0) dispatchOne();
    }
    void dispatchQueued() {
        while (XEventsQueued(display_, QueuedAlready) > 0) dispatchOne();
    }
    void dispatchOne() {
        XEvent event;
        XNextEvent(display_, &event);
        for (const auto& handler : handlers_) handler(display_, event);
    }

    void read() {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) return;
                dispatchPending();
            }
            std::array<pollfd, 2> fds = {pollfd{ConnectionNumber(display_), POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[1].revents) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto drained = ::read(wake_, &count, sizeof count);
            }
            // The server went away: nothing more will come.
            if (fds[0].revents & (POLLERR | POLLHUP)) return;
        }
    }

    Display* display_;
    int wake_;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::list<Handler> handlers_;  // stable places: a watcher's handle points at its own
};

namespace {

std::mutex& sharedReaderMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::unique_ptr<X11EventThread> X11EventThread::start(const std::function<bool(Display*)>& setup, Handler handler) {
    X11Connection::installErrorHandler();
    std::shared_ptr<Reader> reader;
    {
        static std::weak_ptr<Reader> shared;
        const std::lock_guard lock(sharedReaderMutex());
        reader = shared.lock();
        if (!reader) {
            reader = Reader::open();
            if (!reader) return nullptr;
            shared = reader;
        }
    }
    const Handler* added = reader->add(setup, std::move(handler));
    if (!added) return nullptr;
    return std::unique_ptr<X11EventThread>(new X11EventThread(std::move(reader), added));
}

void X11EventThread::addEvents(Display* display, unsigned long window, long mask) {
    XWindowAttributes attributes{};
    const long current = XGetWindowAttributes(display, window, &attributes) ? attributes.your_event_mask : 0;
    XSelectInput(display, window, current | mask);
}

void X11EventThread::run(const std::function<void(Display*)>& requests) { reader_->run(requests); }

void X11EventThread::sync() { reader_->sync(); }

X11EventThread::X11EventThread(std::shared_ptr<Reader> reader, const Handler* handler)
    : reader_(std::move(reader)), handler_(handler) {}

X11EventThread::~X11EventThread() {
    reader_->remove(handler_);
    // The last watcher's handle ends the reader here, outside the registry's lock: a start
    // meanwhile finds the weak handle expired and opens a new one.
    reader_.reset();
}

}  // namespace app
