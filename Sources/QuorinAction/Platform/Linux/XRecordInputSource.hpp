#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Gleaner/Platform/GestureEvent.hpp"

namespace app {

/// Global pointer and keyboard events from the X server's RECORD extension: device events of
/// every client, recorded on a connection of our own and read on our own thread (its events
/// carry the pointer position and modifier state, which raw input events do not). Presses and
/// key presses are posted to the main queue; motion only while the left button is down. Key
/// presses are posted as keysyms and never logged.
class XRecordInputSource final : public gleaner::GestureEventSource {
public:
    /// `display` empty: the DISPLAY of the process.
    explicit XRecordInputSource(std::string display = {});
    ~XRecordInputSource() override;
    XRecordInputSource(const XRecordInputSource&) = delete;
    XRecordInputSource& operator=(const XRecordInputSource&) = delete;

    bool start(Sink sink) override;
    void stop() override;

    /// Why the last `start` failed; empty after a successful one.
    const std::string& error() const { return error_; }

private:
    struct State;

    std::string display_;
    std::string error_;
    std::shared_ptr<State> state_;
    std::thread reader_;
};

}  // namespace app
