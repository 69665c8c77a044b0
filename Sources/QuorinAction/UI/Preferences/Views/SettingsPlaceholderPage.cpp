/*
 * Shows a page's symbol above its title, held in the middle by an equal stretch at either end of
 * the layout. The symbol's name is kept because its pixmap is rendered again from it on each
 * palette change; the heading is plain label text and needs no such step.
 */
#include "QuorinAction/UI/Preferences/Views/SettingsPlaceholderPage.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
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
    // The name and the label must both be set before paintSymbol() runs, as it reads the one and
    // fills the other.
    symbolName_ = std::string(page.systemImage());
    symbol_ = new QLabel(this);
    symbol_->setObjectName("SettingsPageSymbol");
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setAccessibleName(QString::fromStdString(symbolName_));
    paintSymbol();
    layout->addWidget(symbol_);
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

void SettingsPlaceholderPage::paintSymbol() {
    // Theme symbols are drawn in one dark tone: tinted with the text colour, they read in both
    // schemes.
    auto pixmap = SymbolIcons::icon(symbolName_).pixmap(48, 48);
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so the fill reaches
    // just the symbol's own shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), palette().color(QPalette::WindowText));
    painter.end();
    symbol_->setPixmap(pixmap);
}

void SettingsPlaceholderPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintSymbol();
}

}  // namespace app
