#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

std::unique_ptr<X11EventThread> X11EventThread::start(const std::function<bool(Display*)>& setup, Handler handler) {
    X11Connection::installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || !setup(display)) {
        if (wake >= 0) ::close(wake);
        XCloseDisplay(display);
        return nullptr;
    }
    XFlush(display);
    std::unique_ptr<X11EventThread> thread(new X11EventThread(display, wake, std::move(handler)));
    thread->reader_ = std::thread([raw = thread.get()] { raw->read(); });
    return thread;
}

X11EventThread::X11EventThread(Display* display, int wake, Handler handler)
    : display_(display), wake_(wake), handler_(std::move(handler)) {}

X11EventThread::~X11EventThread() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    if (reader_.joinable()) reader_.join();
    ::close(wake_);
    XCloseDisplay(display_);
}

void X11EventThread::read() {
    for (;;) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handler_(display_, event);
        }
        std::array<pollfd, 2> fds = {pollfd{ConnectionNumber(display_), POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[1].revents) return;
        // The server went away: nothing more will come.
        if (fds[0].revents & (POLLERR | POLLHUP)) return;
    }
}

}  // namespace app
