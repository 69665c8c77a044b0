#include "QuorinAction/Platform/Selection/ClipboardTextReader.hpp"

#include "Gleaner/PasteboardTypes.hpp"

namespace app {

std::optional<ClipboardText> ClipboardTextReader::plainText() {
    if (!clipboard_) return std::nullopt;
    auto text = gleaner::PasteboardTypes::text(*clipboard_);
    if (!text) return std::nullopt;
    // Only the password managers' own hint: the concealed marker type also rides on every
    // clipboard this application puts back after a copy, which is no secret, and so does the
    // hint when this application set it itself.
    const auto hint = clipboard_->data(gleaner::PasteboardTypes::passwordManagerHint);
    const bool ownHint = hint && clipboard_->data(gleaner::PasteboardTypes::ownHintMarker).has_value();
    return ClipboardText{std::move(*text), hint == "secret" && !ownHint};
}

}  // namespace app
