#pragma once

#include <memory>

#include "Gleaner/Platform/Clipboard.hpp"
#include "QuorinAction/Platform/ClipboardTextReading.hpp"

namespace app {

/// The clipboard's plain text read from the session's one clipboard. Content a password manager
/// marked as secret (the hint "x-kde-passwordManagerHint" = "secret") is reported as concealed.
/// Blocks for at most the owner's answer.
class ClipboardTextReader final : public ClipboardTextReading {
public:
    explicit ClipboardTextReader(std::shared_ptr<gleaner::Clipboard> clipboard) : clipboard_(std::move(clipboard)) {}
    std::optional<ClipboardText> plainText() override;

private:
    std::shared_ptr<gleaner::Clipboard> clipboard_;
};

}  // namespace app
