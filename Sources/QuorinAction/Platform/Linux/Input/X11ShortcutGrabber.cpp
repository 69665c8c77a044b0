/*
 * Grabs shortcuts on the X root window and reports their presses and releases through the main
 * queue. start connects and runs a reader thread that waits on the connection and on an eventfd.
 * grab and ungrab use the same connection from the caller's thread and keep two maps under a
 * mutex; the reader looks key events up in them to find the shortcut. stop lets go of the grabs,
 * wakes the reader and joins it before the state is dropped.
 */
#include "QuorinAction/Platform/Linux/Input/X11ShortcutGrabber.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "Core/System/MainQueue.hpp"

namespace app {

namespace {

constexpr std::uint16_t lockMask = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
// X matches a grab's modifiers exactly, so a shortcut is grabbed once for each state of Caps Lock
// and Num Lock. With Control (4) the masks are 4, 6, 20 and 22.
constexpr std::array<std::uint16_t, 4> lockCombinations = {0, lockMask, numLockMask, lockMask | numLockMask};

}  // namespace

// Shared by the grabber and its reader thread. The destructor closes what was opened, also when
// start gives up halfway.
struct X11ShortcutGrabber::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int wake = -1;  // eventfd that ends the reader
    Handler handler;
    // Cleared by `stop`; jobs already posted check it on the main thread.
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
    std::mutex mutex;                              // guards the two maps below
    std::map<std::pair<xcb_keycode_t, std::uint16_t>, Shortcut> grabs;  // keycode and modifiers
    // The keycodes grabbed for each shortcut, so that ungrab releases those same ones even if the
    // keyboard mapping has changed since.
    std::map<Shortcut, std::vector<xcb_keycode_t>> keycodes;

    ~State() {
        if (wake >= 0) close(wake);
        if (connection) xcb_disconnect(connection);
    }

    /// Keycodes whose first two levels make the keysym.
    std::vector<xcb_keycode_t> keycodesFor(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const auto first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(count)), nullptr);
        std::vector<xcb_keycode_t> found;
        if (!reply) return found;
        const auto* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        for (int code = 0; code < count; ++code) {
            for (int level = 0; level < std::min(perCode, 2); ++level) {
                // The reply is one flat table with perCode keysyms for each keycode. With a first
                // keycode of 8 and perCode 7, code 30 is keycode 38 and its first two levels are
                // entries 210 and 211.
                if (syms[code * perCode + level] == keysym) {
                    found.push_back(static_cast<xcb_keycode_t>(first + code));
                    break;
                }
            }
        }
        std::free(reply);
        return found;
    }

    void deliver(const Shortcut& shortcut, bool pressed) {
        // The job holds copies of the handler and the flag, so it does not depend on this state
        // still existing when it runs.
        core::MainQueue::post([handler = handler, shortcut, pressed, live = live] {
            if (live->load()) handler(shortcut, pressed);
        });
    }

    // The reader thread's loop: it ends when wake is written, when poll fails other than by a
    // signal, or when the connection breaks. X reports auto-repeat as a release and a press with
    // the same keycode and time, so a release is held back until what follows shows whether it was
    // real.
    void read() {
        const int fd = xcb_get_file_descriptor(connection);
        std::optional<xcb_key_press_event_t> heldRelease;  // a release that may be half of a repeat
        while (true) {
            std::array<pollfd, 2> fds = {pollfd{fd, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
            // A pending release is passed on once no press of the same time follows at once.
            const int timeout = heldRelease ? 20 : -1;
            const int ready = poll(fds.data(), fds.size(), timeout);
            if (ready < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            if (ready == 0 && heldRelease) {
                release(*heldRelease);
                heldRelease.reset();
            }
            while (auto* event = xcb_poll_for_event(connection)) {
                // The top bit only marks events sent by another client with SendEvent.
                const auto type = event->response_type & 0x7f;
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                    const auto key = *reinterpret_cast<xcb_key_press_event_t*>(event);
                    if (type == XCB_KEY_RELEASE) {
                        if (heldRelease) release(*heldRelease);
                        heldRelease = key;
                    } else if (heldRelease && heldRelease->detail == key.detail && heldRelease->time == key.time) {
                        heldRelease.reset();  // auto-repeat: the key never went up
                    } else {
                        if (heldRelease) release(*heldRelease);
                        heldRelease.reset();
                        press(key, true);
                    }
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection)) return;
        }
    }

    void release(const xcb_key_press_event_t& key) { press(key, false); }

    void press(const xcb_key_press_event_t& key, bool pressed) {
        // The map is keyed by the shortcut's own modifiers, not by the lock combinations that were
        // grabbed.
        const auto modifiers = static_cast<std::uint16_t>(key.state & Shortcut::allModifiers);
        std::optional<Shortcut> shortcut;
        {
            // The shortcut is copied out so that the mutex is not held while the job is posted.
            std::lock_guard lock(mutex);
            const auto it = grabs.find({key.detail, modifiers});
            if (it != grabs.end()) shortcut = it->second;
        }
        if (shortcut) deliver(*shortcut, pressed);
    }
};

X11ShortcutGrabber::X11ShortcutGrabber(std::string display) : display_(std::move(display)) {}

X11ShortcutGrabber::~X11ShortcutGrabber() { stop(); }

bool X11ShortcutGrabber::start(Handler handler) {
    // Already running: the first handler stays and the new one is ignored.
    if (state_) return true;
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    int screenNumber = 0;
    state->connection = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber);
    if (xcb_connection_has_error(state->connection)) return false;
    auto iterator = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
    // Steps to the screen the display string selected: one step for screen 1, none for screen 0.
    for (int i = 0; i < screenNumber && iterator.rem; ++i) xcb_screen_next(&iterator);
    if (!iterator.rem) return false;
    state->root = iterator.data->root;
    state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake < 0) return false;
    state_ = state;
    reader_ = std::thread([state] { state->read(); });
    return true;
}

void X11ShortcutGrabber::stop() {
    if (!state_) return;
    // Cleared first, so jobs still waiting on the main queue do nothing when they run.
    state_->live->store(false);
    {
        std::vector<Shortcut> held;
        {
            std::lock_guard lock(state_->mutex);
            // Copied because ungrab locks the same mutex and erases from this map.
            for (const auto& [shortcut, codes] : state_->keycodes) held.push_back(shortcut);
        }
        for (const auto& shortcut : held) ungrab(shortcut);
    }
    const std::uint64_t one = 1;
    // Makes the eventfd readable, which ends a reader blocked without a timeout; the join would
    // otherwise wait for it.
    [[maybe_unused]] const auto written = write(state_->wake, &one, sizeof one);
    if (reader_.joinable()) reader_.join();
    state_.reset();
}

// All or nothing: the maps are filled only after the server has accepted each keycode with each
// lock combination, and a refusal gives back those already obtained.
ShortcutGrabbing::GrabResult X11ShortcutGrabber::grab(const Shortcut& shortcut) {
    if (!state_) return GrabResult::failed;
    auto* connection = state_->connection;
    const auto codes = state_->keycodesFor(shortcut.keysym);
    if (codes.empty()) return GrabResult::unknownKey;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> done;
    auto undo = [&] {
        for (const auto& [code, mods] : done) xcb_ungrab_key(connection, code, state_->root, mods);
        // Ungrab requests are only queued until flushed.
        xcb_flush(connection);
    };
    for (const auto code : codes) {
        for (const auto lock : lockCombinations) {
            const auto mods = static_cast<std::uint16_t>(shortcut.modifiers | lock);
            const auto cookie = xcb_grab_key_checked(connection, 1, state_->root, mods, code, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC);
            if (auto* error = xcb_request_check(connection, cookie)) {
                // The server answers with an access error when another client holds the same key
                // and modifiers.
                const bool taken = error->error_code == XCB_ACCESS;
                std::free(error);
                undo();
                return taken ? GrabResult::taken : GrabResult::failed;
            }
            done.emplace_back(code, mods);
        }
    }
    std::lock_guard lock(state_->mutex);
    for (const auto code : codes) state_->grabs[{code, static_cast<std::uint16_t>(shortcut.modifiers)}] = shortcut;
    state_->keycodes[shortcut] = codes;
    return GrabResult::grabbed;
}

bool X11ShortcutGrabber::isGrabbed(unsigned keycode, unsigned state) const {
    if (!state_) return false;
    std::uint16_t locks = 0;
    for (const auto lock : lockCombinations) locks = static_cast<std::uint16_t>(locks | lock);
    // Drops the pointer button bits above 0xFF and both locks, which make 18: a state of 22
    // becomes 4, the form the map is keyed by.
    const auto mods = static_cast<std::uint16_t>(state & 0xFF & ~locks);
    std::lock_guard lock(state_->mutex);
    return state_->grabs.contains({static_cast<xcb_keycode_t>(keycode), mods});
}

void X11ShortcutGrabber::ungrab(const Shortcut& shortcut) {
    if (!state_) return;
    std::vector<xcb_keycode_t> codes;
    {
        std::lock_guard lock(state_->mutex);
        const auto it = state_->keycodes.find(shortcut);
        if (it == state_->keycodes.end()) return;
        codes = it->second;
        // Forgotten here before the server lets go, so a press that arrives in between finds no
        // shortcut and is not delivered.
        state_->keycodes.erase(it);
        for (const auto code : codes) state_->grabs.erase({code, static_cast<std::uint16_t>(shortcut.modifiers)});
    }
    for (const auto code : codes) {
        for (const auto lock : lockCombinations) {
            xcb_ungrab_key(state_->connection, code, state_->root, static_cast<std::uint16_t>(shortcut.modifiers | lock));
        }
    }
    // A round trip, not a flush: once this returns the server has let go, so a press made after
    // a suspension began (the shortcut recorder's) can no longer reach the grab.
    std::free(xcb_get_input_focus_reply(state_->connection, xcb_get_input_focus(state_->connection), nullptr));
}

}  // namespace app
