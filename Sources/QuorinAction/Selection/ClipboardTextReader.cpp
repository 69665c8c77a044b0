#include "QuorinAction/Selection/ClipboardTextReader.hpp"

#include <algorithm>

#include "Gleaner/PasteboardTypes.hpp"

namespace app {

std::optional<ClipboardText> ClipboardTextReader::plainText() {
    if (!clipboard_) return std::nullopt;
    auto text = gleaner::PasteboardTypes::text(*clipboard_);
    if (!text) return std::nullopt;
    // The password manager's hint or the concealed marker, unless this application set them
    // itself: its own marker rides on every clipboard it puts back after a copy, which is no
    // secret.
    const auto types = clipboard_->types();
    const bool own = std::find(types.begin(), types.end(), gleaner::PasteboardTypes::ownHintMarker) != types.end();
    const auto hint = clipboard_->data(gleaner::PasteboardTypes::passwordManagerHint);
    const bool marked = std::find(types.begin(), types.end(), gleaner::PasteboardTypes::markerTypes()[2]) != types.end();
    return ClipboardText{std::move(*text), !own && (hint == "secret" || marked)};
}

}  // namespace app
