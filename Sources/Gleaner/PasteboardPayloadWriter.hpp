#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Gleaner/PasteboardFlavor.hpp"
#include "Gleaner/Platform/Clipboard.hpp"

namespace gleaner {

/// Writes text with its rich forms to the clipboard as one item: a replacement the library
/// pastes, or a result the application pastes or copies.
class PasteboardPayloadWriter {
public:
    PasteboardPayloadWriter() = delete;

    /// With flavors exactly those, else the text under every text target, the HTML and the RTF
    /// bytes (empty ones left out); with `transient` also the transient and auto-generated
    /// marker types and KDE's password-manager hint "secret" (`hideFromClipboardHistory`), so
    /// clipboard managers leave the item out of their history.
    static PasteboardItem item(const std::string& text, const std::optional<std::string>& html,
                               const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                               bool transient);
    /// Writes `item(...)` and answers the clipboard's change count after the write.
    static std::uint64_t write(Clipboard& clipboard, const std::string& text, const std::optional<std::string>& html,
                               const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                               bool transient);
};

}  // namespace gleaner
