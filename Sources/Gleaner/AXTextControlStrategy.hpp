#pragma once

#include <optional>

#include "Gleaner/AXElementInspector.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {

/// Reads the selection of an ordinary text control from a snapshot, without the clipboard.
class AXTextControlStrategy {
public:
    AXTextControlStrategy() = delete;

    /// The selected text when substantial; else the cut of the value at the selected range
    /// (UTF-16 offsets) when that range lies inside the value and the cut is substantial.
    static std::optional<SelectionResult> read(const AXElementInspector::Target& target);

    /// The UTF-16 range [location, location + length) of a UTF-8 text; nothing when it does not
    /// lie inside the text or has no length.
    static std::optional<std::string> cutUTF16(std::string_view text, TextRange range);
};

}  // namespace gleaner
