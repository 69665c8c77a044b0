#pragma once

#include <vector>

#include "Gleaner/Platform/Clipboard.hpp"

namespace gleaner {

/// A restorable copy of everything on the clipboard: every representation fetched at capture,
/// held here, and served again by this process on restore.
struct PasteboardSnapshot {
    std::vector<PasteboardItem> items;
    /// False when a representation could not be fetched or the size cap was reached: restoring
    /// such a snapshot would lose data, so callers must not change the clipboard on its strength.
    bool complete = true;

    /// Every item that kept at least one type, in the clipboard's order, without the owner
    /// references (`PasteboardTypes::isOwnerReference`).
    static PasteboardSnapshot capture(Clipboard& clipboard);
    /// Replaces the whole content of the clipboard with the items; with `transientMarkers` each
    /// item also carries the four marker types with empty data and is hidden from clipboard
    /// history (`PasteboardTypes::hideFromClipboardHistory`). An empty snapshot leaves the
    /// clipboard empty.
    void restore(Clipboard& clipboard, bool transientMarkers) const;
};

}  // namespace gleaner
