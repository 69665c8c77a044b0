/*
 * Builds one clipboard item from either ready-made flavors or text with optional HTML and RTF,
 * then writes it as the clipboard's only item.
 */
#include "Gleaner/PasteboardPayloadWriter.hpp"

#include "Gleaner/PasteboardTypes.hpp"

namespace gleaner {
namespace {

bool hasPayload(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

PasteboardItem PasteboardPayloadWriter::item(const std::string& text, const std::optional<std::string>& html,
                                             const std::optional<std::string>& rtf,
                                             const std::vector<PasteboardFlavor>& flavors, bool transient) {
    PasteboardItem item;
    // Flavors win outright: text, html and rtf are then ignored, not merged in.
    if (!flavors.empty()) {
        for (const auto& flavor : flavors) item.set(flavor.type, flavor.data);
    } else {
        // The same bytes go under three names, because requesters ask for text by different
        // targets.
        item.set("UTF8_STRING", text);
        item.set(std::string(PasteboardTypes::plainText), text);
        item.set("text/plain", text);
        if (hasPayload(html)) item.set(std::string(PasteboardTypes::html), *html);
        if (hasPayload(rtf)) {
            // The RTF goes back from text to bytes: U+00E9 becomes the single byte E9 if no
            // character lies above U+00FF. RTF that is not valid UTF-8 is left out, and the rest
            // is still written.
            if (auto bytes = RichTextCoding::data(*rtf)) item.set(std::string(PasteboardTypes::rtf), std::move(*bytes));
        }
    }
    if (transient) {
        const auto& markers = PasteboardTypes::markerTypes();
        // Relies on the order of markerTypes, whose first two entries are the ones wanted here.
        item.set(markers[0], {});
        item.set(markers[1], {});
        // KDE's clipboard keeps no history of content marked this way.
        PasteboardTypes::hideFromClipboardHistory(item);
    }
    return item;
}

std::uint64_t PasteboardPayloadWriter::write(Clipboard& clipboard, const std::string& text,
                                             const std::optional<std::string>& html,
                                             const std::optional<std::string>& rtf,
                                             const std::vector<PasteboardFlavor>& flavors, bool transient) {
    clipboard.write({item(text, html, rtf, flavors, transient)});
    return clipboard.changeCount();
}

}  // namespace gleaner
