#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

#include <QString>
#include <QStringList>

#include "QuorinAction/Icons/SymbolTable.hpp"
#include "QuorinAction/Icons/UnifiedIconProvider.hpp"

namespace app {

namespace {
void ensureFallbackTheme() {
    static const bool done = [] {
        // Without a desktop (a bare X session, the offscreen platform) Qt names no theme and
        // searches no XDG folder: the symbols then come from Adwaita, which the table is written
        // against, wherever the data folders put it.
        QStringList paths = QIcon::themeSearchPaths();
        for (const auto& folder : UnifiedIconProvider::iconBaseFolders()) {
            const auto path = QString::fromStdString(folder.string());
            if (!paths.contains(path)) paths.append(path);
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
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
