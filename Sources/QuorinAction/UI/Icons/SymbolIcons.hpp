#pragma once

#include <QIcon>

#include <optional>
#include <string_view>

namespace app {

/// Symbols drawn from the desktop's icon theme, through the symbol table, with Adwaita as the
/// fallback theme. Main thread (Qt's icon loader).
struct SymbolIcons {
    SymbolIcons() = delete;

    /// The theme's icon for a symbol; none when neither theme has one.
    static std::optional<QIcon> find(std::string_view symbol);
    /// The symbol's icon, else the table's fallback symbol: never nothing while a theme with the
    /// fallback is installed.
    static QIcon icon(std::string_view symbol);
};

}  // namespace app
