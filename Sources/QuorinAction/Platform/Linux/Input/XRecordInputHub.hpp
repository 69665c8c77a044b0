#pragma once

#include <functional>
#include <memory>
#include <string>

#include "QuorinAction/Platform/InputHub.hpp"

namespace app {

/// Global pointer and keyboard events from the X server's RECORD extension: device events of
/// every client, recorded in one context on connections of our own and read on our own thread
/// (its events carry the pointer position and modifier state, which raw input events do not).
/// The context runs while at least one sink runs. Each event is posted to the main queue only
/// when a running sink asks for it, shaped to what that sink asked for. Keys are never logged.
/// Main thread, apart from the reader.
class XRecordInputHub final : public InputHub {
public:
    /// What a selection monitor asks for: buttons, motion while the left button is down, and
    /// keys in full.
    static constexpr Needs monitorNeeds{
        .buttons = true, .scroll = false, .motion = Motion::whileLeftButtonDown, .modifiers = false, .keys = Keys::full};

    /// `display` empty: the DISPLAY of the process.
    explicit XRecordInputHub(std::string display = {});
    ~XRecordInputHub() override;
    XRecordInputHub(const XRecordInputHub&) = delete;
    XRecordInputHub& operator=(const XRecordInputHub&) = delete;

    std::shared_ptr<Sink> makeSink(Needs needs) override;
    /// A sink for a selection monitor, which alone may ask for keys in full.
    std::shared_ptr<Sink> makeMonitorSink(Needs needs = monitorNeeds);

    /// Why the recording last failed to start; empty after a successful start.
    std::string error() const override;
    /// Names the key presses that are this application's own global shortcuts (keycode and
    /// modifier state, asked on the reader thread). Sinks that only learn that a key was
    /// pressed never get those: a shortcut is a command to this application, not typing.
    void setOwnShortcutTest(std::function<bool(unsigned keycode, unsigned state)> test);

private:
    struct State;
    class HubSink;

    std::shared_ptr<State> state_;
};

}  // namespace app
