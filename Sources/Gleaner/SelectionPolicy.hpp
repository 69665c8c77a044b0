#pragma once

#include <optional>

#include "Gleaner/SelectionGatePolicy.hpp"
#include "Gleaner/SelectionStrategy.hpp"

namespace gleaner {

/// How one application is handled, as its caller resolved it from the rules.
struct SelectionPolicy {
    std::optional<SelectionStrategy> strategy;  // forced by the application's rule; none lets the library choose
    SelectionGatePolicy gate = SelectionGatePolicy::defaultPolicy();
    bool disabled = false;    // capture is off for the application
    bool hotkeyOnly = false;  // selections are taken only on the hotkey
    bool denyPaste = false;   // pasting is not offered; the paste probe answers no without probing

    bool operator==(const SelectionPolicy&) const = default;

    /// The forced strategy, else `axTextControl`.
    SelectionStrategy retrievalMode() const { return strategy.value_or(SelectionStrategy::axTextControl); }

    /// From a rule's flags: `menuCopy` when `useMenuCopy`, else `retrievalMode`, so the policy
    /// always carries a strategy.
    static SelectionPolicy fromRule(bool disabled, bool hotkeyOnly, bool denyPaste, bool useMenuCopy,
                                    SelectionStrategy retrievalMode, SelectionGatePolicy gate);

    /// Every field at its default.
    static const SelectionPolicy& defaultPolicy();
};

}  // namespace gleaner
