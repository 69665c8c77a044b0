#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

#include <QString>

#include "QuorinAction/UI/Icons/SymbolTable.hpp"

namespace app {

namespace {
void ensureFallbackTheme() {
    // Without a desktop (a bare X session, a test) Qt names no theme: the symbols then come
    // from Adwaita, which the table is written against.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}
}  // namespace

std::optional<QIcon> SymbolIcons::find(std::string_view symbol) {
    ensureFallbackTheme();
    for (const auto& name : SymbolTable::themeNames(symbol)) {
        const auto themeName = QString::fromStdString(name);
        if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
    return std::nullopt;
}

QIcon SymbolIcons::icon(std::string_view symbol) {
    if (auto found = find(symbol)) return *found;
    if (auto fallback = find(SymbolTable::fallbackSymbol)) return *fallback;
    return {};
}

}  // namespace app
