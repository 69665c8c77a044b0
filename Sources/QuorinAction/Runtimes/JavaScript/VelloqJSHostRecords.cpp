// The clipboard snapshot a script run sees.
#include <algorithm>

#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"

namespace app {

namespace {

/// A password manager's own marker, besides the system's concealed type and the hint.
constexpr std::string_view passwordManagerMarker = "com.agilebits.onepassword";

// The order of `candidates` decides, not the clipboard's own. A type that is offered but yields no
// data is passed over for the next one; if none yields any, the result is empty.
std::string firstData(gleaner::Clipboard& clipboard, const std::vector<std::string>& offered,
                      const std::vector<std::string>& candidates) {
    for (const auto& type : candidates) {
        if (std::find(offered.begin(), offered.end(), type) == offered.end()) continue;
        if (auto data = clipboard.data(type)) return *data;
    }
    return {};
}

}  // namespace

VelloqJSHost::PasteboardContent VelloqJSHost::PasteboardContent::read(gleaner::Clipboard& clipboard) {
    namespace types = gleaner::PasteboardTypes;
    PasteboardContent content;
    // Stored before the checks below, so that both early returns still carry the list of types.
    content.types = clipboard.types();
    if (content.types.empty()) return content;
    const bool marked =
        std::find(content.types.begin(), content.types.end(), passwordManagerMarker) != content.types.end();
    // Must come before the first read of content, or concealed text would reach the script.
    if (marked || types::isConcealed(clipboard)) return content;
    content.text = types::text(clipboard).value_or("");
    content.html = firstData(clipboard, content.types, {std::string(types::html)});
    content.rtf = firstData(clipboard, content.types, types::rtfTargets());
    // The flags follow from what was read, not from the listed types: HTML that is offered but
    // comes back empty leaves `hasHtml` false.
    content.hasHtml = !content.html.empty();
    content.hasRtf = !content.rtf.empty();
    content.hasContent = !content.text.empty() || content.hasHtml || content.hasRtf;
    return content;
}

}  // namespace app
