#pragma once

#include <optional>
#include <string>
#include <vector>

namespace core {

/// One raw clipboard representation: a type identifier (a MIME string here) and its bytes.
struct RichPasteboardFlavor {
    std::string type;
    std::string data;  // bytes

    bool operator==(const RichPasteboardFlavor&) const = default;
};

/// Rich clipboard content: plain text, RTF source, HTML source and extra representations.
struct RichPasteboardPayload {
    std::optional<std::string> plainText = std::nullopt;
    std::optional<std::string> rtf = std::nullopt;
    std::optional<std::string> html = std::nullopt;
    std::vector<RichPasteboardFlavor> flavors = {};

    bool operator==(const RichPasteboardPayload&) const = default;
};

}  // namespace core
