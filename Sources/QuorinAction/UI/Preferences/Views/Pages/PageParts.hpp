#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <string_view>
#include <functional>

#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

class QAbstractButton;
class QFont;
class QHBoxLayout;
class QWidget;

namespace app {

class DesktopAppearance;
class KitLabel;
class QuorinButton;
struct SettingsRowContent;

/// Small pieces the custom action, extension and rule pages share.
namespace PageParts {

/// A wrapping label in the kit's font and colour.
KitLabel* text(const QString& text, const QFont& font, SettingsColor color, DesktopAppearance& appearance,
               QWidget* parent = nullptr);
/// The "Cancel" (Escape) and default (Return) buttons at the trailing end of a form's footer;
/// the keys work anywhere in `parent`, the page.
struct FormFooter {
    QWidget* row;
    QuorinButton* cancel;
    QuorinButton* confirm;
};
FormFooter formFooter(const QString& confirmTitle, DesktopAppearance& appearance, std::function<void()> cancel,
                      std::function<void()> confirm, QWidget* parent = nullptr);
/// A symbol drawn in one colour of the kit (for both schemes), `size` pixels square.
QPixmap tintedSymbol(std::string_view symbol, int size, SettingsColor color, DesktopAppearance& appearance);
/// The icon a desktop entry names (a theme name or a file), none when it names none.
QIcon applicationIcon(const std::string& desktopEntryPath);
/// A settings row with a chevron that is one button: a click, Return or Space opens what it
/// names.
QAbstractButton* disclosureRow(const SettingsRowContent& content, DesktopAppearance& appearance,
                               std::function<void()> open, QWidget* parent = nullptr);
/// A card with the kit's inset look, holding `content`.
QWidget* insetCard(QWidget* content, DesktopAppearance& appearance, QWidget* parent = nullptr);

}  // namespace PageParts

}  // namespace app
