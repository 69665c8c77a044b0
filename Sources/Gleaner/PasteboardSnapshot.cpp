/*
 * Fetches the clipboard's content into memory and later writes it back from there, so a restore
 * does not depend on the earlier owner.
 */
#include "Gleaner/PasteboardSnapshot.hpp"

#include "Gleaner/PasteboardTypes.hpp"

namespace gleaner {

PasteboardSnapshot PasteboardSnapshot::capture(Clipboard& clipboard) {
    auto contents = clipboard.contents();
    PasteboardSnapshot snapshot;
    // Judged before the filter below, so leaving out owner references does not make a snapshot
    // incomplete.
    snapshot.complete = contents.complete;
    for (auto& item : contents.items) {
        std::erase_if(item.representations,
                      [](const ClipboardRepresentation& r) { return PasteboardTypes::isOwnerReference(r.type); });
        if (!item.representations.empty()) snapshot.items.push_back(std::move(item));
    }
    return snapshot;
}

void PasteboardSnapshot::restore(Clipboard& clipboard, bool transientMarkers) const {
    // Markers go on a copy, keeping the snapshot itself as captured.
    std::vector<PasteboardItem> written = items;
    if (transientMarkers) {
        for (auto& item : written) {
            for (const auto& marker : PasteboardTypes::markerTypes()) item.set(marker, {});
            PasteboardTypes::hideFromClipboardHistory(item);
        }
    }
    clipboard.write(std::move(written));
}

}  // namespace gleaner
