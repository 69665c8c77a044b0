#pragma once

// An in-memory clipboard: this process or a named other application owns it; every change of
// owner advances the count, as X11's ownership notifications do.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Gleaner/Platform/Clipboard.hpp"

namespace gleaner::testing {

class FakeClipboard final : public Clipboard {
public:
    /// What this process wrote, in order.
    std::vector<std::vector<PasteboardItem>> writes;
    /// Answer of `waitForDelivery`, and the calls it got.
    bool delivers = true;
    std::vector<double> deliveryWaits;
    /// `contents()` reports an incomplete read.
    bool incomplete = false;
    /// Runs once at the next `contents()`, before it reads: what another client does meanwhile.
    std::function<void()> beforeNextContents;

    /// Another application takes the clipboard with `items`.
    void ownBy(const std::string& processName, std::vector<PasteboardItem> items) {
        {
            const std::scoped_lock lock(mutex_);
            items_ = std::move(items);
            owner_ = ClipboardOwner{false, 4242, processName};
            ++count_;
        }
        changed_.notify_all();
    }

    std::vector<PasteboardItem> items() const {
        const std::scoped_lock lock(mutex_);
        return items_;
    }
    ClipboardOwner currentOwner() const {
        const std::scoped_lock lock(mutex_);
        return owner_;
    }

    std::uint64_t changeCount() override {
        const std::scoped_lock lock(mutex_);
        return count_;
    }
    std::vector<std::string> types() override {
        const std::scoped_lock lock(mutex_);
        std::vector<std::string> out;
        if (!items_.empty()) {
            for (const auto& r : items_.front().representations) out.push_back(r.type);
        }
        return out;
    }
    std::optional<std::string> data(std::string_view type) override {
        const std::scoped_lock lock(mutex_);
        if (items_.empty()) return std::nullopt;
        const auto* r = items_.front().find(type);
        if (!r) return std::nullopt;
        return r->data;
    }
    ClipboardContents contents() override {
        if (auto meanwhile = std::exchange(beforeNextContents, nullptr)) meanwhile();
        const std::scoped_lock lock(mutex_);
        return ClipboardContents{items_, !incomplete};
    }
    void write(std::vector<PasteboardItem> items) override {
        {
            const std::scoped_lock lock(mutex_);
            writes.push_back(items);
            items_ = std::move(items);
            owner_ = ClipboardOwner{true, 1, "self"};
            ++count_;
        }
        changed_.notify_all();
    }
    bool waitForChange(std::uint64_t since, double seconds) override {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return count_ != since; });
    }
    bool waitForDelivery(std::uint64_t, const std::vector<std::string>&, double seconds) override {
        const std::scoped_lock lock(mutex_);
        deliveryWaits.push_back(seconds);
        return delivers;
    }
    std::optional<ClipboardOwner> owner() override {
        const std::scoped_lock lock(mutex_);
        return owner_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PasteboardItem> items_;
    ClipboardOwner owner_{false, 0, ""};
    std::uint64_t count_ = 0;
};

/// One item of plain representations.
inline PasteboardItem item(std::initializer_list<std::pair<std::string, std::string>> representations) {
    PasteboardItem result;
    for (const auto& [type, data] : representations) result.representations.push_back({type, data, {}, 8});
    return result;
}

}  // namespace gleaner::testing
