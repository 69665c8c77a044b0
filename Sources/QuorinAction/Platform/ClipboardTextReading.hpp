#pragma once

#include <optional>
#include <string>

namespace app {

/// The clipboard's plain text, as the hold gesture's fallback reads it.
struct ClipboardText {
    std::string text;
    /// The owner marked the content as secret (a password manager's copy): never offered.
    bool isConcealed = false;
};

/// The least the selection monitor needs of the clipboard. Main thread.
class ClipboardTextReading {
public:
    virtual ~ClipboardTextReading() = default;
    virtual std::optional<ClipboardText> plainText() = 0;
};

}  // namespace app
