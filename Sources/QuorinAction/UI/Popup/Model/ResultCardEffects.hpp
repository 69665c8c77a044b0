#pragma once

#include <optional>

#include "Core/Actions/ActionResult.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardPayload.hpp"

namespace app {

/// What the card's paste, copy and save become for the controller: for a text, paste and copy
/// of the text (save does nothing); for a file, save-file for paste and save, copy-file for copy.
struct ResultCardEffects {
    ResultCardEffects() = delete;

    static core::ActionResult paste(const ResultCardPayload& payload);
    static core::ActionResult copy(const ResultCardPayload& payload);
    /// None for a text result.
    static std::optional<core::ActionResult> save(const ResultCardPayload& payload);
};

}  // namespace app
