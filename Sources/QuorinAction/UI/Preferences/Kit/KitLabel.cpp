#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

KitLabel::KitLabel(const QString& text, const QFont& font, SettingsColor color, DesktopAppearance& appearance,
                   QWidget* parent)
    : QLabel(text, parent), color_(color), appearance_(appearance) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    applyColor();
    connect(&appearance_, &DesktopAppearance::changed, this, &KitLabel::applyColor);
}

void KitLabel::setColor(SettingsColor color) {
    color_ = color;
    applyColor();
}

void KitLabel::applyColor() {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, SettingsDesignTokens(appearance_).color(color_));
    setPalette(colours);
}

}  // namespace app
