#pragma once

#include <optional>

#include "Gleaner/AXElementInspector.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {

/// Reads the selection of web content, which it exposes as a marker range.
class AXWebAreaStrategy {
public:
    AXWebAreaStrategy() = delete;

    static std::optional<SelectionResult> read(const AXElementInspector::Target& target);
    /// Reads the element directly rather than a snapshot (two to four blocking reads).
    static std::optional<SelectionResult> pollFresh(const AXElementRef& element);
};

}  // namespace gleaner
