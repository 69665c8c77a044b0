/*
 * Records the key, button and motion events of the X server through the RECORD extension and
 * passes them to sinks according to what each asked for. The reader thread gets raw events in
 * intercept, handle turns them into gesture events, and the per-kind handlers choose the receiving
 * sinks and post jobs to the main queue, where the sinks' handlers run. The sinks share one State
 * with the hub: the first running sink starts the recording, and removing the last one stops it.
 * The list of sinks and their needs are guarded by a mutex.
 */
#include "QuorinAction/Platform/Linux/Input/XRecordInputHub.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Log.hpp"
#include "Core/System/LruCache.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"

namespace app {

namespace {

using gleaner::GestureEvent;
using Needs = InputHub::Needs;
using Keys = InputHub::Keys;
using Motion = InputHub::Motion;

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display) XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A null name makes Xlib take the display from $DISPLAY. The result is null when the connection
// fails, which startRecording checks.
Display* open(const std::string& name) { return XOpenDisplay(name.empty() ? nullptr : name.c_str()); }

// Asked twice for each motion: by the reader when it picks receivers, and again at delivery,
// because the sink's wish or the coalesced event may have changed in between.
bool wantsMotion(Motion motion, unsigned state) {
    return motion == Motion::always || (motion == Motion::whileLeftButtonDown && (state & Button1Mask));
}

/// The modifiers the application tells apart (DESIGN: Control, Alt, Super, Shift); lock keys
/// and AltGr are not among them.
bool isTrackedModifier(KeySym keysym) {
    switch (keysym) {
        case XK_Shift_L:
        case XK_Shift_R:
        case XK_Control_L:
        case XK_Control_R:
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_Super_L:
        case XK_Super_R:
        case XK_Hyper_L:
        case XK_Hyper_R:
            return true;
        default:
            return false;
    }
}

/// One running sink: what it asks for and where its events go.
struct Entry {
    Needs needs;  // guarded by the hub's mutex
    std::atomic<Motion> motion{Motion::none};  // needs.motion, read when coalesced motion is delivered
    gleaner::GestureEventSource::Sink handler;
    std::atomic<bool> live{true};  // cleared by `stop`; deliveries check it on the main thread
};

using Delivery = std::pair<std::shared_ptr<Entry>, GestureEvent>;

/// The latest motion not yet delivered. The reader overwrites it until the main thread takes it.
struct MotionSlot {
    std::mutex mutex;
    GestureEvent event;
    std::vector<std::shared_ptr<Entry>> targets;
    bool taken = false;
};

}  // namespace

// The hub and its sinks hold this through shared pointers, so a sink that outlives the hub keeps
// the recording going. The destructor joins the reader, which works on a plain pointer to this
// object.
struct XRecordInputHub::State {
    explicit State(std::string name) : display(std::move(name)) {}
    ~State() { stopRecording(); }

    std::string display;

    // The running sinks: added and removed on the main thread, read by the reader.
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    std::string error;
    std::function<bool(unsigned, unsigned)> ownShortcut;  // guarded by `mutex`

    // The recording, started and stopped on the main thread.
    // Creates and disables the context: the X watchers' shared connection on the session's own
    // display (a few requests at start and stop, which hold it for their round trips only),
    // else a connection of its own.
    std::unique_ptr<X11EventThread> sharedControl;
    DisplayPtr control;
    DisplayPtr data;     // the recording itself (reader thread)
    DisplayPtr query;    // keysyms and window owners (reader thread)
    XRecordContext context = 0;
    std::thread reader;

    // Reader thread only.
    Atom pidAtom = None;
    // Indexed by keycode, which is one byte in the X protocol, so 256 entries cover the whole
    // range.
    std::bitset<256> keysDown;
    std::array<unsigned, 256> modifierMasks{};  // the X mask of each tracked modifier key, else 0
    unsigned lastReleasedKey = 0;
    Time lastReleaseTime = 0;
    // The slot that later motion may still overwrite. It is null at the start and after a posted
    // event of another kind, which makes the next motion open a new one.
    std::shared_ptr<MotionSlot> openSlot;
    // Whether each top-level window (a frame under a window manager) holds one of ours: asking
    // the server means a descent through the frame's children, dozens of round trips, on every
    // press and release. Forgotten when the window is created, mapped, unmapped, reparented or
    // destroyed, as the root's substructure events say.
    core::LruCache<Window, bool> ownedTopLevels{256};

    bool add(const std::shared_ptr<Entry>& entry) {
        {
            std::lock_guard lock(mutex);
            // Added before the recording starts, so the very first recorded event already finds
            // its receiver; a failed start takes the entry out again.
            entries.push_back(entry);
        }
        if (context) return true;
        if (startRecording()) return true;
        remove(entry);
        return false;
    }

    void remove(const std::shared_ptr<Entry>& entry) {
        // Deliveries already queued keep the entry alive through their shared pointer, and this
        // flag turns them into no-ops.
        entry->live = false;
        bool empty = false;
        {
            std::lock_guard lock(mutex);
            std::erase(entries, entry);
            empty = entries.empty();
        }
        // Called after the lock is released: stopRecording joins the reader, which takes the same
        // mutex to look up sinks, so holding it here could deadlock.
        if (empty) stopRecording();
    }

    /// The running sinks whose needs accept an event, with their needs.
    bool isOwnShortcut(unsigned code, unsigned state) const {
        std::function<bool(unsigned, unsigned)> test;
        {
            std::lock_guard lock(mutex);
            // Copied under the lock and called outside it, so the test may take its time or call
            // back into the hub without blocking on this mutex.
            test = ownShortcut;
        }
        return test && test(code, state);
    }

    // Gives copies of the needs, taken under the lock, so the reader can shape an event after
    // setNeeds has changed the originals. The predicate runs with the mutex held and must not lock
    // it again.
    template <typename Accepts>
    std::vector<std::pair<std::shared_ptr<Entry>, Needs>> targets(Accepts accepts) const {
        std::vector<std::pair<std::shared_ptr<Entry>, Needs>> found;
        std::lock_guard lock(mutex);
        for (const auto& entry : entries) {
            if (accepts(entry->needs)) found.emplace_back(entry, entry->needs);
        }
        return found;
    }

    void post(std::vector<Delivery> deliveries) {
        if (deliveries.empty()) return;
        // Motion recorded after this event goes in a later job, so no sink sees it first.
        openSlot.reset();
        core::MainQueue::post([deliveries = std::move(deliveries)] {
            for (const auto& [entry, event] : deliveries) {
                // Checked for each delivery rather than once per job, since an earlier handler in
                // the same job may have stopped a later sink.
                if (entry->live) entry->handler(event);
            }
        });
    }

    // Coalesces motion: three moves recorded before the main thread runs the job end in one
    // delivery, with the third position and the third set of receivers. Once the job has marked
    // the slot taken, the next move opens a new slot and posts a new job.
    void postMotion(const GestureEvent& event, std::vector<std::shared_ptr<Entry>> receivers) {
        if (openSlot) {
            std::lock_guard lock(openSlot->mutex);
            if (!openSlot->taken) {
                openSlot->event = event;
                openSlot->targets = std::move(receivers);
                return;
            }
        }
        openSlot = std::make_shared<MotionSlot>();
        openSlot->event = event;
        openSlot->targets = std::move(receivers);
        core::MainQueue::post([slot = openSlot] {
            GestureEvent latest;
            std::vector<std::shared_ptr<Entry>> due;
            {
                std::lock_guard lock(slot->mutex);
                slot->taken = true;
                latest = slot->event;
                // Moved out so that the handlers run without the slot's lock; otherwise the reader
                // would wait for them on its next motion.
                due = std::move(slot->targets);
            }
            for (const auto& entry : due) {
                // A sink that stopped asking since gets nothing more.
                if (entry->live && wantsMotion(entry->motion, latest.state)) entry->handler(latest);
            }
        });
    }

    /// Whether the window or one of its first two levels of children was made by this process.
    bool ownedHere(Window window, int depth = 0) {
        if (window == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(query.get(), window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &value) == Success &&
            value) {
            // Xlib hands out items of format 32 as unsigned longs, even where a long has 64 bits,
            // hence the cast before the comparison with our process id.
            const bool mine = format == 32 && count == 1 &&
                              static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == getpid();
            XFree(value);
            // A window that carries the property settles the question, and its children are not
            // asked.
            return mine;
        }
        // With the default depth of 0 the window, its children and their children are examined. A
        // caller that passes 2 has only the window itself checked.
        if (depth >= 2) return false;
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(query.get(), window, &root, &parent, &children, &n)) return false;
        bool mine = false;
        for (unsigned int i = 0; i < n && !mine; ++i) mine = ownedHere(children[i], depth + 1);
        if (children) XFree(children);
        return mine;
    }

    // Drains the pending events of the query connection without waiting for new ones. An erased
    // entry is simply looked up afresh the next time the pointer is over that window.
    void takeTopLevelChanges() {
        while (XPending(query.get()) > 0) {
            XEvent event;
            XNextEvent(query.get(), &event);
            switch (event.type) {
                case CreateNotify:
                    ownedTopLevels.erase(event.xcreatewindow.window);
                    break;
                case DestroyNotify:
                    ownedTopLevels.erase(event.xdestroywindow.window);
                    break;
                case MapNotify:
                    ownedTopLevels.erase(event.xmap.window);
                    break;
                case UnmapNotify:
                    ownedTopLevels.erase(event.xunmap.window);
                    break;
                case ReparentNotify:
                    ownedTopLevels.erase(event.xreparent.window);
                    // The new parent may be a frame that was cached as foreign before one of our
                    // windows moved into it.
                    ownedTopLevels.erase(event.xreparent.parent);
                    break;
                default:
                    break;
            }
        }
    }

    bool pointerInOwnWindow(int x, int y) {
        takeTopLevelChanges();
        const Window root = DefaultRootWindow(query.get());
        Window child = None;
        int dx = 0, dy = 0;
        // Translating from the root to itself leaves the coordinates as they are; the call is made
        // for `child`, the root's child at that point, or None over the bare root.
        XTranslateCoordinates(query.get(), root, root, x, y, &dx, &dy, &child);
        if (child == None) return false;
        // Events read while waiting for the reply are taken first: they may concern `child`.
        takeTopLevelChanges();
        if (const bool* known = ownedTopLevels.find(child)) return *known;
        const bool mine = ownedHere(child);
        ownedTopLevels.put(child, mine);
        return mine;
    }

    bool focusInOwnWindow() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(query.get(), &focus, &revert);
        const Window root = DefaultRootWindow(query.get());
        // Walk up from the focus to its top-level window.
        for (int i = 0; i < 8 && focus != None && focus != PointerRoot && focus != root; ++i) {
            if (ownedHere(focus, 2)) return true;
            Window r = None, parent = None, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(query.get(), focus, &r, &parent, &children, &n)) return false;
            if (children) XFree(children);
            focus = parent;
        }
        return false;
    }

    void readModifierMap() {
        modifierMasks.fill(0);
        XModifierKeymap* map = XGetModifierMapping(query.get());
        if (!map) return;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                // The map is one row of max_keypermod keycodes per modifier, with 0 in unused
                // places. A Control key in row 2 gets 1 << 2 = 4, which is ControlMask.
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
                if (code == 0 || !isTrackedModifier(XkbKeycodeToKeysym(query.get(), code, 0, 0))) continue;
                modifierMasks[code] |= 1u << modifier;
            }
        }
        XFreeModifiermap(map);
    }

    /// The modifier state after a tracked modifier key went down or up; a key released while
    /// another key of the same modifier is held leaves the modifier set.
    unsigned modifierStateAfter(unsigned code, bool pressed, unsigned before) const {
        const unsigned mask = modifierMasks[code];
        if (pressed) return before | mask;
        for (std::size_t other = 0; other < keysDown.size(); ++other) {
            if (other != code && keysDown.test(other) && (modifierMasks[other] & mask)) return before;
        }
        return before & ~mask;
    }

    void postModifiers(GestureEvent event, unsigned after) {
        // The state in an X key event is the one before the event, so equality means that this key
        // changed nothing, as when a second Shift key goes down. The event is taken by value, and
        // the caller's copy keeps its kind and state.
        if (after == event.state) return;
        event.kind = GestureEvent::Kind::modifiersChanged;
        event.state = after;
        std::vector<Delivery> deliveries;
        for (auto& [entry, needs] : targets([](const Needs& n) { return n.modifiers; })) {
            deliveries.emplace_back(entry, event);
        }
        post(std::move(deliveries));
    }

    void handleKeyPress(GestureEvent event, unsigned code) {
        // The server repeats a held key as press after press, or as release and press pairs
        // with one time stamp.
        event.isAutoRepeat =
            keysDown.test(code) || (lastReleasedKey == code && lastReleaseTime == event.serverTime);
        keysDown.set(code);
        // Group 0 and level 0 give the key's base symbol whatever modifiers or layout group are
        // active, so Shift with the A key still yields the lower-case letter's keysym.
        const KeySym keysym = XkbKeycodeToKeysym(query.get(), static_cast<KeyCode>(code), 0, 0);
        if (modifierMasks[code] && !event.isAutoRepeat) postModifiers(event, modifierStateAfter(code, true, event.state));
        // Modifier and lock keys are only keys to those that read keysyms.
        const bool modifierKey = IsModifierKey(keysym);
        const bool shortcut = !modifierKey && isOwnShortcut(code, event.state);
        // Sinks with full keys get every press, while those with kindAndEscape are spared modifier
        // keys and the application's own shortcuts.
        auto found = targets([modifierKey, shortcut](const Needs& n) {
            return n.keys == Keys::full || (n.keys == Keys::kindAndEscape && !modifierKey && !shortcut);
        });
        if (found.empty()) return;
        event.kind = GestureEvent::Kind::keyPress;
        event.isEscape = keysym == XK_Escape;
        // Asked only after some sink wants the event, because finding the focus takes several
        // round trips to the server.
        event.inOwnWindow = focusInOwnWindow();
        std::vector<Delivery> deliveries;
        for (auto& [entry, needs] : found) {
            GestureEvent shaped = event;
            // Set for each receiver separately: a sink without full keys gets 0 here and can learn
            // no more about the key than whether it was Escape.
            shaped.keysym = needs.keys == Keys::full ? static_cast<std::uint32_t>(keysym) : 0;
            deliveries.emplace_back(entry, shaped);
        }
        post(std::move(deliveries));
    }

    void handleKeyRelease(const GestureEvent& event, unsigned code) {
        // Cleared before the modifier state is worked out, and the key and its time are kept so
        // that handleKeyPress can recognise a repeat pair.
        keysDown.reset(code);
        lastReleasedKey = code;
        lastReleaseTime = event.serverTime;
        if (modifierMasks[code]) postModifiers(event, modifierStateAfter(code, false, event.state));
    }

    void handleButton(GestureEvent event, unsigned button, bool pressed, int x, int y) {
        // Buttons 4 to 7 are the wheel's notches: each press is one, the releases say nothing.
        const bool wheel = button >= 4 && button <= 7;
        if (wheel && !pressed) return;
        auto found = targets([wheel](const Needs& n) { return wheel ? n.scroll : n.buttons; });
        if (found.empty()) return;
        if (wheel) {
            event.kind = GestureEvent::Kind::scroll;
            // One notch is one unit: button 4 gives (0, 1), button 5 gives (0, -1), button 6 gives
            // (1, 0) and button 7 gives (-1, 0).
            event.scrollDelta = button == 4 ? core::Point{0, 1}
                                : button == 5 ? core::Point{0, -1}
                                : button == 6 ? core::Point{1, 0}
                                              : core::Point{-1, 0};
        } else {
            event.kind = pressed ? GestureEvent::Kind::buttonPress : GestureEvent::Kind::buttonRelease;
            event.button = button;
        }
        event.inOwnWindow = pointerInOwnWindow(x, y);
        std::vector<Delivery> deliveries;
        for (auto& [entry, needs] : found) deliveries.emplace_back(entry, event);
        post(std::move(deliveries));
    }

    void handleMotion(GestureEvent event) {
        auto found = targets([&](const Needs& n) { return wantsMotion(n.motion, event.state); });
        if (found.empty()) return;
        event.kind = GestureEvent::Kind::pointerMotion;
        std::vector<std::shared_ptr<Entry>> receivers;
        for (auto& [entry, needs] : found) receivers.push_back(entry);
        postMotion(event, std::move(receivers));
    }

    void handle(const unsigned char* bytes) {
        xEvent raw;
        std::memcpy(&raw, bytes, sizeof raw);
        // The top bit of the type marks events made by SendEvent in the X protocol; masking it
        // leaves the plain event number for the switch.
        const int type = raw.u.u.type & 0x7f;
        // The keycode for key events and the button number for button events.
        const unsigned detail = raw.u.u.detail;
        GestureEvent event;
        event.position = {static_cast<double>(raw.u.keyButtonPointer.rootX),
                          static_cast<double>(raw.u.keyButtonPointer.rootY)};
        event.state = raw.u.keyButtonPointer.state;
        event.serverTime = raw.u.keyButtonPointer.time;
        switch (type) {
            case KeyPress:
                if (detail < keysDown.size()) handleKeyPress(event, detail);
                return;
            case KeyRelease:
                if (detail < keysDown.size()) handleKeyRelease(event, detail);
                return;
            case ButtonPress:
            case ButtonRelease:
                handleButton(event, detail, type == ButtonPress, raw.u.keyButtonPointer.rootX,
                             raw.u.keyButtonPointer.rootY);
                return;
            case MotionNotify:
                handleMotion(event);
                return;
            default:
                return;
        }
    }

    static void intercept(XPointer closure, XRecordInterceptData* data) {
        auto* state = reinterpret_cast<State*>(closure);
        if (data->category == XRecordStartOfData) state->markEnabled();
        // The length is counted in units of four bytes, so a 32-byte event needs at least 8 of
        // them; shorter data is not parsed.
        if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) state->handle(data->data);
        // Every block handed to the callback belongs to it and has to be freed, including the
        // categories that are otherwise ignored.
        XRecordFreeData(data);
    }

    // Starting returns only once the server records, so no gesture made after it is missed.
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
    bool waitEnabled() {
        std::unique_lock lock(enabledMutex);
        // Watching `ended` as well lets a refused recording return at once instead of after the
        // full two seconds.
        enabledChanged.wait_for(lock, std::chrono::seconds(2), [&] { return enabled || ended; });
        return enabled;
    }

    void setError(std::string text) {
        std::lock_guard lock(mutex);
        error = std::move(text);
    }

    bool startRecording() {
        setError({});
        // Written without enabledMutex because no reader exists here: a start happens only while
        // context is 0, and stopRecording joins the reader before it sets that.
        enabled = ended = false;
        if (display.empty()) {
            sharedControl = X11EventThread::start([](Display*) { return true; }, [](Display*, const XEvent&) {});
        } else {
            control.reset(open(display));
        }
        // Recording needs a connection to itself, since XRecordEnableContext keeps it busy until
        // the context is disabled. Queries made from within the callback therefore go through a
        // third one.
        data.reset(open(display));
        query.reset(open(display));
        if (!(sharedControl || control) || !data || !query) return fail("cannot open the X display");
        bool recordable = false;
        onControl([&recordable](Display* connection) {
            int major = 0, minor = 0;
            recordable = XRecordQueryVersion(connection, &major, &minor) != 0;
        });
        if (!recordable) return fail("the X server has no RECORD extension");
        pidAtom = XInternAtom(query.get(), "_NET_WM_PID", False);
        // Before any answer is kept, so no change to a top-level window goes unseen.
        XSelectInput(query.get(), DefaultRootWindow(query.get()), SubstructureNotifyMask);
        ownedTopLevels = core::LruCache<Window, bool>(ownedTopLevels.capacity());
        keysDown.reset();
        lastReleasedKey = 0;
        lastReleaseTime = 0;
        openSlot.reset();
        readModifierMap();
        XRecordRange* range = XRecordAllocRange();
        if (!range) return fail("cannot allocate a record range");
        // Core event numbers run from KeyPress (2) to MotionNotify (6), so the range also takes in
        // KeyRelease, ButtonPress and ButtonRelease.
        range->device_events.first = KeyPress;
        range->device_events.last = MotionNotify;
        XRecordClientSpec clients = XRecordAllClients;
        onControl([&](Display* connection) {
            context = XRecordCreateContext(connection, 0, &clients, 1, &range, 1);
            // The context is created on one connection and enabled on another; the round trip
            // makes sure the server knows it before the reader names it.
            if (context) XSync(connection, False);
        });
        XFree(range);
        if (!context) return fail("cannot create a record context");
        // From here until the join, the query connection and the reader-only fields belong to this
        // thread. The enabling call blocks for the whole recording, and intercept runs inside it.
        reader = std::thread([this] {
            if (!XRecordEnableContext(data.get(), context, &State::intercept, reinterpret_cast<XPointer>(this))) {
                core::Log::selection().error("input: the recording could not be enabled");
            }
            markEnded();
        });
        if (!waitEnabled()) {
            stopRecording();
            return fail("the X server did not start recording");
        }
        return true;
    }

    // Keeps the reason for error() and drops whatever connections were opened, so the next start
    // begins afresh. It returns false so that callers can return its result directly.
    bool fail(std::string text) {
        setError(std::move(text));
        closeConnections();
        return false;
    }

    // The order matters: disabling makes the enabling call return, the join waits for that, and
    // only then are the context freed and the connections closed. A context of 0 means there is
    // nothing to stop, which makes a repeated call harmless.
    void stopRecording() {
        if (!context) return;
        onControl([this](Display* connection) {
            XRecordDisableContext(connection, context);
            XSync(connection, False);
        });
        // Outside the control connection: the reader ends once the server has ended the recording.
        if (reader.joinable()) reader.join();
        onControl([this](Display* connection) {
            XRecordFreeContext(connection, context);
            XSync(connection, False);
        });
        context = 0;
        closeConnections();
    }

    // The requests passed here capture locals by reference and their results are used right
    // afterwards, so they must have finished when this returns.
    void onControl(const std::function<void(Display*)>& requests) {
        if (sharedControl) {
            sharedControl->run(requests);
        } else {
            requests(control.get());
        }
    }

    void closeConnections() {
        query.reset();
        data.reset();
        control.reset();
        sharedControl.reset();
    }
};

class XRecordInputHub::HubSink final : public InputHub::Sink {
public:
    HubSink(std::shared_ptr<State> state, Needs needs, bool mayReadKeys)
        : state_(std::move(state)), needs_(needs), mayReadKeys_(mayReadKeys) {
        check(needs);
    }
    ~HubSink() override { stop(); }

    bool start(gleaner::GestureEventSource::Sink handler) override {
        if (entry_) return true;
        auto entry = std::make_shared<Entry>();
        entry->needs = needs_;
        entry->motion = needs_.motion;
        entry->handler = std::move(handler);
        // On failure entry_ stays empty, so the same sink can be started again later.
        if (!state_->add(entry)) return false;
        entry_ = std::move(entry);
        return true;
    }

    void stop() override {
        if (!entry_) return;
        state_->remove(entry_);
        entry_.reset();
    }

    void setNeeds(Needs needs) override {
        // Checked before anything is stored, so a refused change throws and leaves the old needs
        // in force.
        check(needs);
        needs_ = needs;
        if (!entry_) return;
        // The reader copies needs under this mutex; motion is kept a second time as an atomic
        // because the main queue's motion job reads it without the lock.
        std::lock_guard lock(state_->mutex);
        entry_->needs = needs;
        entry_->motion = needs.motion;
    }

    Needs needs() const override { return needs_; }

private:
    void check(const Needs& needs) const {
        if (needs.keys == Keys::full && !mayReadKeys_) {
            throw std::invalid_argument("Only a selection monitor reads keys in full");
        }
    }

    std::shared_ptr<State> state_;
    Needs needs_;
    bool mayReadKeys_;
    std::shared_ptr<Entry> entry_;
};

XRecordInputHub::XRecordInputHub(std::string display) : state_(std::make_shared<State>(std::move(display))) {}

// Gives up only the hub's share of the state; sinks still in use hold their own and go on
// receiving events.
XRecordInputHub::~XRecordInputHub() = default;

// Asking for full keys throws here, and later in setNeeds too, since the sink remembers that it
// may not read them.
std::shared_ptr<InputHub::Sink> XRecordInputHub::makeSink(Needs needs) {
    return std::make_shared<HubSink>(state_, needs, false);
}

std::shared_ptr<InputHub::Sink> XRecordInputHub::makeMonitorSink(Needs needs) {
    return std::make_shared<HubSink>(state_, needs, true);
}

// Holds the reason of the last failed start, and is emptied when the next start begins.
std::string XRecordInputHub::error() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

// The test is called on the reader thread for presses of non-modifier keys, so it must not rely on
// running on the main thread. An empty function means that no press counts as a shortcut.
void XRecordInputHub::setOwnShortcutTest(std::function<bool(unsigned keycode, unsigned state)> test) {
    std::lock_guard lock(state_->mutex);
    state_->ownShortcut = std::move(test);
}

}  // namespace app
