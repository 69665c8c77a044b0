#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "Gleaner/AXElementInspector.hpp"

namespace gleaner {

/// The Paste item last found, with the window it was found for. A later probe in that window
/// asks the item for its state alone (one call); the menus are searched again when the window
/// changes, or when the item no longer answers (its menu was rebuilt or the window closed).
/// Any thread; the lock is never held across a call to the application.
class PasteItemCache {
public:
    /// Finds the window's Paste item; null when there is none.
    using Search = std::function<AXElementRef()>;

    /// The item's enabled state; nothing when unknown. `window` 0 (unknown) is never cached:
    /// the item could belong to another window of the process.
    std::optional<bool> enabled(pid_t pid, std::uint64_t window, const Search& search, double timeout);

    /// Forgets the item (the next probe searches).
    void clear();

private:
    AXElementRef cached(pid_t pid, std::uint64_t window);
    void remember(pid_t pid, std::uint64_t window, AXElementRef item);

    std::mutex mutex_;
    pid_t pid_ = 0;
    std::uint64_t window_ = 0;
    AXElementRef item_;
};

}  // namespace gleaner
