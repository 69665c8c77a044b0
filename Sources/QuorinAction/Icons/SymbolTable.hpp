#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The one table from the design's symbol names (as actions, the kit and the built-ins name
/// them) to freedesktop icon-theme names. It covers every symbol the built-in actions, the AI
/// actions and the kit use; a symbol outside it is looked up in the theme by its own name.
struct SymbolTable {
    SymbolTable() = delete;

    /// What a symbol the theme cannot draw shows instead.
    static constexpr std::string_view fallbackSymbol = "questionmark.square";

    /// The theme names to try for a symbol, best first: the table's icon in its symbolic form,
    /// then plain, then the symbol's own name. Empty for an empty name.
    static std::vector<std::string> themeNames(std::string_view symbol);
    /// Whether the table knows the symbol.
    static bool contains(std::string_view symbol);
    /// Every symbol of the table, in code-point order.
    static std::vector<std::string> symbols();
};

}  // namespace app
