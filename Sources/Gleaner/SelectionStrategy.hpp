#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/RawEnum.hpp"

namespace gleaner {

/// How a selection was read.
enum class SelectionStrategy {
    axTextControl,  // accessibility selected text of a text control
    axWebArea,      // accessibility text of a web document
    browserScript,  // a script run in a browser
    menuCopy,       // the application copies without a key chord; read from the clipboard
    keyboardCopy,   // a synthetic copy chord; read from the clipboard
    officeScript,   // a script of an office application
    primarySelection  // the X11 PRIMARY selection, when the target owns it since the gesture
};

inline constexpr std::array<SelectionStrategy, 7> kAllSelectionStrategies = {
    SelectionStrategy::axTextControl, SelectionStrategy::axWebArea,    SelectionStrategy::browserScript,
    SelectionStrategy::menuCopy,      SelectionStrategy::keyboardCopy, SelectionStrategy::officeScript,
    SelectionStrategy::primarySelection};

/// "ax-text-control", "ax-web-area", "browser-script", "menu-copy", "keyboard-copy", "office-script",
/// "primary-selection".
std::string_view toRaw(SelectionStrategy strategy);

}  // namespace gleaner

namespace core {
/// Exact, case-sensitive.
template <>
std::optional<gleaner::SelectionStrategy> fromRaw<gleaner::SelectionStrategy>(std::string_view raw);
}  // namespace core
