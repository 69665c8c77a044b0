#include "QuorinAction/UI/Preferences/Views/SettingsPlaceholderPage.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

namespace app {

QString SettingsPlaceholderPage::title(const SettingsPage& page) {
    return QString::fromStdString(page.staticTitle().value_or(page.id()));
}

SettingsPlaceholderPage::SettingsPlaceholderPage(const SettingsPage& page, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromStdString("SettingsPage:" + page.id()));
    const auto name = title(page);
    setAccessibleName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setObjectName("SettingsPageSymbol");
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::icon(page.systemImage()).pixmap(48, 48));
    symbol->setAccessibleName(QString::fromUtf8(page.systemImage().data(), static_cast<int>(page.systemImage().size())));
    layout->addWidget(symbol);
    auto* heading = new QLabel(name, this);
    heading->setObjectName("SettingsPageTitle");
    heading->setAlignment(Qt::AlignCenter);
    auto font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addStretch(1);
}

}  // namespace app
