#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Selection/RunningApplication.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

union _XEvent;

namespace app {

/// Applications of other clients' windows kept on the connection that asks for them, which
/// watches each window an answer was read from: its destruction and the properties an
/// application is named by. X delivers a connection's events in order with its replies, so after
/// any reply on that connection the events of every earlier change are queued: the one round
/// trip that asks which window (the active one, PRIMARY's owner) also confirms the kept answer,
/// where a watcher on another connection needs a round trip of its own.
///
/// The owner passes every event of the connection to `take` and holds the connection's lock
/// throughout. An answer is kept only when nothing was taken while it was read: `watch` the
/// windows, note `changes()` after a round trip, read, and `put` with that count.
class X11WindowAnswers {
public:
    explicit X11WindowAnswers(std::size_t capacity = 32) : capacity_(capacity == 0 ? 1 : capacity) {}

    /// Watches `window` from now on, before its answer is read; in effect on the server when it
    /// returns. A window already gone counts as a change.
    void watch(Display* display, X11Windows::WindowId window);
    /// One event of the connection: a watched window's destruction, or a change of one of the
    /// properties it is named by, drops every answer read from it.
    void take(const _XEvent& event);
    /// How many changes were taken so far.
    std::uint64_t changes() const { return changes_; }

    /// The answer kept for `key`, when it was named with the desktop entries of `generation`.
    const core::RunningApplication* find(X11Windows::WindowId key, std::uint64_t generation);
    /// Keeps an answer read from `readFrom` since `changesBefore`, unless a change was taken
    /// meanwhile; past the capacity the least recently used goes and its windows are no longer
    /// watched.
    void put(Display* display, X11Windows::WindowId key, core::RunningApplication answer,
             std::vector<X11Windows::WindowId> readFrom, std::uint64_t generation,
             std::uint64_t changesBefore);

private:
    struct Kept {
        X11Windows::WindowId key = 0;
        core::RunningApplication answer;
        std::vector<X11Windows::WindowId> readFrom;
        std::uint64_t generation = 0;
    };

    std::size_t capacity_;
    std::vector<unsigned long> atoms_;
    std::uint64_t changes_ = 0;
    std::vector<Kept> kept_;  // most recently used first
};

}  // namespace app
