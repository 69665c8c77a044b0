#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"

namespace app {

/// Global shortcuts as key grabs on the root window, on a connection and reader thread of our
/// own. Each combination is grabbed under every state of Caps Lock and Num Lock so that those
/// locks never stop a shortcut; the release comes through the same grab, and the release and
/// press pairs of a held key's auto-repeat are dropped.
class X11ShortcutGrabber final : public ShortcutGrabbing {
public:
    /// `display` empty: the DISPLAY of the process.
    explicit X11ShortcutGrabber(std::string display = {});
    ~X11ShortcutGrabber() override;
    X11ShortcutGrabber(const X11ShortcutGrabber&) = delete;
    X11ShortcutGrabber& operator=(const X11ShortcutGrabber&) = delete;

    bool start(Handler handler) override;
    void stop() override;
    GrabResult grab(const Shortcut& shortcut) override;
    void ungrab(const Shortcut& shortcut) override;
    /// Whether a key press (X keycode and modifier state) is one of this grabber's shortcuts,
    /// whatever the state of Caps Lock and Num Lock. Any thread.
    bool isGrabbed(unsigned keycode, unsigned state) const;

private:
    struct State;

    std::string display_;
    std::shared_ptr<State> state_;
    std::thread reader_;
};

}  // namespace app
