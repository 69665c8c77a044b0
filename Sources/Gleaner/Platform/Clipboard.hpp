#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gleaner {

/// One representation as its owner served it: the type (an X11 target, a MIME string for most),
/// the bytes, and the property type and format they came with, so that they can be served back
/// unchanged. Format 32 data is held as packed 32-bit values.
struct ClipboardRepresentation {
    std::string type;
    std::string data;
    std::string encoding;  // the property type; empty means the same as `type`
    int format = 8;

    bool operator==(const ClipboardRepresentation&) const = default;
};

/// One clipboard item: its representations in the owner's order. X11 holds a single item.
struct PasteboardItem {
    std::vector<ClipboardRepresentation> representations;

    bool operator==(const PasteboardItem&) const = default;

    /// The representation of `type`, or null.
    const ClipboardRepresentation* find(std::string_view type) const;
    /// Sets `type` to `data`, replacing a representation of the same type in place.
    void set(std::string type, std::string data);
};

/// Everything the clipboard held when read. `complete` is false when a representation could not
/// be fetched or the size cap was reached: such contents cannot be put back whole.
struct ClipboardContents {
    std::vector<PasteboardItem> items;
    bool complete = true;
};

/// Who owns the clipboard now.
struct ClipboardOwner {
    bool isSelf = false;        // this process serves it
    pid_t processIdentifier = 0;  // 0 when it cannot be told
    std::string processName;    // the executable's name; empty when it cannot be told
};

/// The general clipboard (X11 CLIPBOARD). Implementations are thread-safe and keep serving what
/// this process owns while any caller waits. Reads block for at most their owner's answer.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    /// Advances at every change of owner (this process's writes included); a write returns only
    /// once its own change is counted.
    virtual std::uint64_t changeCount() = 0;
    /// The types offered now, meta targets left out.
    virtual std::vector<std::string> types() = 0;
    /// One representation fetched now; nothing when it is not offered or the owner refused it.
    virtual std::optional<std::string> data(std::string_view type) = 0;
    /// Every representation fetched now, but for owner references
    /// (`PasteboardTypes::isOwnerReference`), which are never kept and not fetched.
    virtual ClipboardContents contents() = 0;
    /// Becomes the owner and serves `items` (the first item on X11); with no items the clipboard
    /// is left empty.
    virtual void write(std::vector<PasteboardItem> items) = 0;
    /// Waits, without polling, until the change count differs from `since`, the time passes or
    /// the current task is cancelled; answers whether it changed.
    virtual bool waitForChange(std::uint64_t since, double seconds) = 0;
    /// Waits until some application has fetched one of `types` from what this process wrote at
    /// `changeCount` (or later data of this process), or the time passes; answers whether it did.
    virtual bool waitForDelivery(std::uint64_t changeCount, const std::vector<std::string>& types,
                                 double seconds) = 0;
    virtual std::optional<ClipboardOwner> owner() = 0;
};

}  // namespace gleaner
