/*
 * Keeps the answers in a list ordered by last use and drops them once an event shows that a window
 * they were read from has changed. A counter ties the steps together: a relevant event or a failed
 * watch raises it, and an answer is refused if the count moved while it was being read.
 */
#include "QuorinAction/Platform/Linux/Input/X11WindowAnswers.hpp"

#include <X11/Xlib.h>

#include <algorithm>

#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"

namespace app {
namespace {

bool readFrom(const std::vector<X11Windows::WindowId>& windows, X11Windows::WindowId window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

void X11WindowAnswers::watch(Display* display, X11Windows::WindowId window) {
    if (atoms_.empty()) atoms_ = WindowIdentityResolver::namingProperties(display);
    // A window already gone will report no destruction: that counts as a change, so no answer
    // read from it is kept.
    if (!X11Windows::watch(display, window, StructureNotifyMask | PropertyChangeMask)) ++changes_;
}

void X11WindowAnswers::take(const XEvent& event) {
    X11Windows::WindowId window = 0;
    if (event.type == DestroyNotify) {
        window = event.xdestroywindow.window;
    } else if (event.type == PropertyNotify &&
               std::find(atoms_.begin(), atoms_.end(), event.xproperty.atom) != atoms_.end()) {
        window = event.xproperty.window;
    } else {
        return;
    }
    // Counted even if no kept answer used the window, because an answer being read at this moment
    // may depend on it.
    ++changes_;
    std::erase_if(kept_, [window](const Kept& kept) { return readFrom(kept.readFrom, window); });
}

const core::RunningApplication* X11WindowAnswers::find(X11Windows::WindowId key, std::uint64_t generation) {
    const auto found =
        std::find_if(kept_.begin(), kept_.end(), [key](const Kept& kept) { return kept.key == key; });
    if (found == kept_.end()) return nullptr;
    if (found->generation != generation) {
        kept_.erase(found);
        return nullptr;
    }
    // Moves the hit to the front and keeps the order of the rest: with A, B, C a hit on C gives C,
    // A, B. The returned pointer leads into this list, so use it before the next find, take or
    // put.
    std::rotate(kept_.begin(), found, found + 1);
    return &kept_.front().answer;
}

void X11WindowAnswers::put(Display* display, X11Windows::WindowId key, core::RunningApplication answer,
                           std::vector<X11Windows::WindowId> windows, std::uint64_t generation,
                           std::uint64_t changesBefore) {
    if (changes_ != changesBefore) return;
    std::erase_if(kept_, [key](const Kept& kept) { return kept.key == key; });
    kept_.insert(kept_.begin(), Kept{key, std::move(answer), std::move(windows), generation});
    // One insertion exceeds the capacity by at most one, so dropping the last entry is enough.
    if (kept_.size() <= capacity_) return;
    const Kept dropped = std::move(kept_.back());
    kept_.pop_back();
    for (const auto window : dropped.readFrom) {
        // Several answers may rest on the same window. Its events are turned off only when no
        // remaining answer needs them, or that answer would go stale unnoticed.
        const bool stillRead = std::any_of(kept_.begin(), kept_.end(), [window](const Kept& kept) {
            return readFrom(kept.readFrom, window);
        });
        if (!stillRead) XSelectInput(display, window, NoEventMask);
    }
}

}  // namespace app
