/*
 * Builds policies from a rule's flags and holds one shared default policy.
 */
#include "Gleaner/SelectionPolicy.hpp"

namespace gleaner {

SelectionPolicy SelectionPolicy::fromRule(bool disabled, bool hotkeyOnly, bool denyPaste, bool useMenuCopy,
                                          SelectionStrategy retrievalMode, SelectionGatePolicy gate) {
    // Values go by position in the struct's field order; `useMenuCopy` overrides whatever
    // `retrievalMode` says.
    return SelectionPolicy{useMenuCopy ? SelectionStrategy::menuCopy : retrievalMode, std::move(gate), disabled,
                           hotkeyOnly, denyPaste};
}

const SelectionPolicy& SelectionPolicy::defaultPolicy() {
    static const SelectionPolicy policy{};
    return policy;
}

}  // namespace gleaner
