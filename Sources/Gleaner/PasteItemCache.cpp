#include "Gleaner/PasteItemCache.hpp"

namespace gleaner {

std::optional<bool> PasteItemCache::enabled(pid_t pid, std::uint64_t window, const Search& search, double timeout) {
    if (window != 0) {
        if (const auto item = cached(pid, window)) {
            item->setMessagingTimeout(timeout);
            // No answer means the item is gone (or its application stalls): search again.
            if (const auto state = item->isEnabled()) return state;
        }
    }
    const auto item = search ? search() : nullptr;
    if (window != 0) remember(pid, window, item);
    if (!item) return std::nullopt;
    item->setMessagingTimeout(timeout);
    return item->isEnabled();
}

void PasteItemCache::clear() {
    remember(0, 0, nullptr);
}

AXElementRef PasteItemCache::cached(pid_t pid, std::uint64_t window) {
    const std::scoped_lock lock(mutex_);
    return pid == pid_ && window == window_ ? item_ : nullptr;
}

void PasteItemCache::remember(pid_t pid, std::uint64_t window, AXElementRef item) {
    AXElementRef previous;
    {
        const std::scoped_lock lock(mutex_);
        previous = std::move(item_);
        pid_ = item ? pid : 0;
        window_ = item ? window : 0;
        item_ = std::move(item);
    }
    // The old item's release may talk to its application's connection: outside the lock.
}

}  // namespace gleaner
