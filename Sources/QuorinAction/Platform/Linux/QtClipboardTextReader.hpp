#pragma once

#include "QuorinAction/Platform/Selection/ClipboardTextReading.hpp"

namespace app {

/// The CLIPBOARD's plain text through Qt. Content a password manager marked as secret (the hint
/// "x-kde-passwordManagerHint" = "secret") is reported as concealed. Main thread, with a
/// QGuiApplication.
class QtClipboardTextReader final : public ClipboardTextReading {
public:
    std::optional<ClipboardText> plainText() override;
};

}  // namespace app
