/*
 * Records keyboard and pointer events from the X server and turns them into gestures on the main
 * queue. `start` creates a record context on one connection and lets a reader thread block in the
 * recording on another; there `intercept` hands events to `handle`, which looks up keysyms and
 * window owners on a third and posts the result. `stop` has to end the recording and join that
 * thread before the context is freed.
 */
#include "QuorinAction/Platform/Linux/XRecordInputSource.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <unistd.h>

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "Core/Log.hpp"
#include "Core/System/MainQueue.hpp"

namespace app {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display) XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

Display* open(const std::string& name) { return XOpenDisplay(name.empty() ? nullptr : name.c_str()); }

}  // namespace

// Shared by the source and the reader thread, whose lambda holds its own reference, so the
// connections outlast their use. The data connection is busy for as long as recording runs, which
// is why disabling the context and asking about windows each need another one.
struct XRecordInputSource::State {
    DisplayPtr control;  // creates and disables the context (main thread)
    DisplayPtr data;     // the recording itself (reader thread)
    DisplayPtr query;    // keysyms and window owners (reader thread)
    XRecordContext context = 0;
    Sink sink;
    // Cleared by `stop`; jobs already posted check it on the main thread.
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
    Atom pidAtom = None;
    // One bit per keycode, which is a single byte in the protocol. Only `handle` touches this and
    // the last release, on the reader thread, so they need no lock.
    std::bitset<256> keysDown;
    unsigned lastReleasedKey = 0;
    Time lastReleaseTime = 0;

    // The job copies the sink and the flag rather than pointing at this State, so it stays valid
    // when it runs after `stop` has dropped the State.
    void post(const gleaner::GestureEvent& event) {
        core::MainQueue::post([sink = sink, live = live, event] {
            if (live->load()) sink(event);
        });
    }

    /// Whether the window or one of its first two levels of children was made by this process.
    bool ownedHere(Window window, int depth = 0) {
        if (window == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        // A window that has the property settles the answer, even when the process id is
        // another's; only windows without it have their children searched.
        if (XGetWindowProperty(query.get(), window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &value) == Success &&
            value) {
            // Xlib delivers 32-bit property items as unsigned long, also where that is 64 bits
            // wide, hence the cast before narrowing to pid_t.
            const bool mine = format == 32 && count == 1 &&
                              static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == getpid();
            XFree(value);
            return mine;
        }
        // The first window is depth 0, its children 1 and their children 2, where the descent
        // ends. A caller passing 2 has just the one window checked.
        if (depth >= 2) return false;
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(query.get(), window, &root, &parent, &children, &n)) return false;
        bool mine = false;
        for (unsigned int i = 0; i < n && !mine; ++i) mine = ownedHere(children[i], depth + 1);
        if (children) XFree(children);
        return mine;
    }

    bool pointerInOwnWindow(int x, int y) {
        const Window root = DefaultRootWindow(query.get());
        Window child = None;
        int dx = 0, dy = 0;
        // Translating from root to root leaves the coordinates as they are; what is wanted is
        // `child`, the top-level window under the point. With a window manager this is often its
        // frame, so `ownedHere` looks for our window below it. Over the bare root it stays None,
        // which counts as not ours.
        XTranslateCoordinates(query.get(), root, root, x, y, &dx, &dy, &child);
        return ownedHere(child);
    }

    bool focusInOwnWindow() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(query.get(), &focus, &revert);
        const Window root = DefaultRootWindow(query.get());
        // Walk up from the focus to its top-level window.
        for (int i = 0; i < 8 && focus != None && focus != PointerRoot && focus != root; ++i) {
            // Depth 2 keeps the check to this window, because the walk goes upwards: the focus may
            // be on an inner window without a process id while an ancestor carries it.
            if (ownedHere(focus, 2)) return true;
            Window r = None, parent = None, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(query.get(), focus, &r, &parent, &children, &n)) return false;
            if (children) XFree(children);
            focus = parent;
        }
        return false;
    }

    void handle(const unsigned char* bytes) {
        xEvent raw;
        std::memcpy(&raw, bytes, sizeof raw);
        // The top bit marks events sent by a client, so it is masked off: 0x82 becomes 2,
        // KeyPress.
        const int type = raw.u.u.type & 0x7f;
        const unsigned detail = raw.u.u.detail;
        gleaner::GestureEvent event;
        // Key, button and motion events share this layout, so position, state and time can be read
        // before the type is known.
        event.position = {static_cast<double>(raw.u.keyButtonPointer.rootX),
                          static_cast<double>(raw.u.keyButtonPointer.rootY)};
        event.state = raw.u.keyButtonPointer.state;
        event.serverTime = raw.u.keyButtonPointer.time;
        switch (type) {
            case KeyPress: {
                if (detail >= keysDown.size()) return;
                // The server repeats a held key as press after press, or as release and press
                // pairs with one time stamp.
                event.isAutoRepeat = keysDown.test(detail) ||
                                     (lastReleasedKey == detail && lastReleaseTime == event.serverTime);
                // Set only after the test above, so a first press finds the bit clear and later
                // presses without a release find it set.
                keysDown.set(detail);
                event.kind = gleaner::GestureEvent::Kind::keyPress;
                // Group 0 and level 0 give the unshifted keysym of the first layout, whatever
                // modifiers are held; those travel in `state`.
                event.keysym = static_cast<std::uint32_t>(XkbKeycodeToKeysym(query.get(), static_cast<KeyCode>(detail), 0, 0));
                event.inOwnWindow = focusInOwnWindow();
                post(event);
                return;
            }
            case KeyRelease:
                if (detail < keysDown.size()) keysDown.reset(detail);
                // Remembered for the repeat test: if key 38 is released and pressed again at time
                // 1500, its bit is already clear, but key and time match, so the press is a
                // repeat. A press at 1600 would be a new one.
                lastReleasedKey = detail;
                lastReleaseTime = event.serverTime;
                return;
            case ButtonPress:
            case ButtonRelease:
                event.kind = type == ButtonPress ? gleaner::GestureEvent::Kind::buttonPress : gleaner::GestureEvent::Kind::buttonRelease;
                event.button = detail;
                // Only the left button pays for the round trips to the server; for other buttons
                // `inOwnWindow` keeps its default.
                if (detail == Button1) event.inOwnWindow = pointerInOwnWindow(raw.u.keyButtonPointer.rootX,
                                                                            raw.u.keyButtonPointer.rootY);
                post(event);
                return;
            case MotionNotify:
                // Returns before anything is queued, so plain pointer movement puts no load on the
                // main queue.
                if (!(event.state & Button1Mask)) return;
                event.kind = gleaner::GestureEvent::Kind::pointerMotion;
                post(event);
                return;
            default:
                return;
        }
    }

    static void intercept(XPointer closure, XRecordInterceptData* data) {
        auto* state = reinterpret_cast<State*>(closure);
        // The start-of-data message comes once the context is enabled, and releases the `start`
        // call waiting in `waitEnabled`.
        if (data->category == XRecordStartOfData) state->markEnabled();
        // `data_len` counts units of four bytes, so a 32-byte event needs at least 8; anything
        // shorter would make `handle` read past the end.
        if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) state->handle(data->data);
        XRecordFreeData(data);
    }

    // `start` returns only once the server records, so no gesture made after it is missed.
    std::mutex enabledMutex;
    std::condition_variable enabledChanged;
    bool enabled = false;
    bool ended = false;

    void markEnabled() {
        {
            std::lock_guard lock(enabledMutex);
            enabled = true;
        }
        enabledChanged.notify_all();
    }
    void markEnded() {
        {
            std::lock_guard lock(enabledMutex);
            ended = true;
        }
        enabledChanged.notify_all();
    }
    // Waits at most two seconds. `ended` wakes it early when enabling failed, yet the result is
    // `enabled`, so that case returns false. If recording began before the wait, it returns at
    // once.
    bool waitEnabled() {
        std::unique_lock lock(enabledMutex);
        enabledChanged.wait_for(lock, std::chrono::seconds(2), [&] { return enabled || ended; });
        return enabled;
    }
};

XRecordInputSource::XRecordInputSource(std::string display) : display_(std::move(display)) {}

XRecordInputSource::~XRecordInputSource() { stop(); }

// While a recording runs, another call returns true and keeps the first sink. The early failures
// leave `state_` empty, and the local State closes whatever connections were opened, so `start`
// can be tried again.
bool XRecordInputSource::start(Sink sink) {
    if (state_) return true;
    error_.clear();
    auto state = std::make_shared<State>();
    state->sink = std::move(sink);
    state->control.reset(open(display_));
    state->data.reset(open(display_));
    state->query.reset(open(display_));
    if (!state->control || !state->data || !state->query) {
        error_ = "cannot open the X display";
        return false;
    }
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(state->control.get(), &major, &minor)) {
        error_ = "the X server has no RECORD extension";
        return false;
    }
    state->pidAtom = XInternAtom(state->query.get(), "_NET_WM_PID", False);
    XRecordRange* range = XRecordAllocRange();
    if (!range) {
        error_ = "cannot allocate a record range";
        return false;
    }
    // The range covers the core event codes 2 to 6: key press and release, button press and
    // release, and motion.
    range->device_events.first = KeyPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    state->context = XRecordCreateContext(state->control.get(), 0, &clients, 1, &range, 1);
    XFree(range);
    if (!state->context) {
        error_ = "cannot create a record context";
        return false;
    }
    // The context is created on one connection and enabled on another, so the server must have
    // processed the creation before the reader thread names it.
    XSync(state->control.get(), False);
    state_ = state;
    reader_ = std::thread([state] {
        // Blocks until the context is disabled, calling `intercept` on this thread. The raw
        // pointer stays valid because the lambda holds `state`.
        if (!XRecordEnableContext(state->data.get(), state->context, &State::intercept,
                                  reinterpret_cast<XPointer>(state.get()))) {
            core::Log::selection().error("monitor: the input recording could not be enabled");
        }
        state->markEnded();
    });
    if (!state->waitEnabled()) {
        error_ = "the X server did not start recording";
        stop();
        return false;
    }
    return true;
}

// The order matters: the flag first silences jobs already queued, then disabling the context makes
// the reader's blocking call return, which `join` waits for. Only then is the context freed and
// the State released. Without a running recording it does nothing, so the destructor may call it
// again.
void XRecordInputSource::stop() {
    if (!state_) return;
    state_->live->store(false);
    XRecordDisableContext(state_->control.get(), state_->context);
    XSync(state_->control.get(), False);
    if (reader_.joinable()) reader_.join();
    XRecordFreeContext(state_->control.get(), state_->context);
    XSync(state_->control.get(), False);
    state_.reset();
}

}  // namespace app
