/*
 * Draws a thin line across a widget whose height is rounded up to whole pixels. The insets are
 * assigned to sides when painting, so a change of layout direction simply swaps them.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"

#include <QPainter>
#include <cmath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

SettingsDivider::SettingsDivider(DesktopAppearance& appearance, QWidget* parent)
    : SettingsDivider(appearance, Style{}, parent) {}

SettingsDivider::SettingsDivider(DesktopAppearance& appearance, Style style, QWidget* parent)
    : QWidget(parent), appearance_(appearance), style_(style) {
    // Widget heights are integers, so 0.5 becomes 1; the lower bound keeps a thickness of 0 from
    // collapsing the widget.
    setFixedHeight(std::max(1, static_cast<int>(std::ceil(style_.thickness))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Leading is the right side in a right-to-left layout: an inset of 42 then leaves its gap at
    // the right.
    const double left = rightToLeft ? style_.insetTrailing : style_.insetLeading;
    const double right = rightToLeft ? style_.insetLeading : style_.insetTrailing;
    painter.fillRect(QRectF(left, 0, width() - left - right, style_.thickness),
                     SettingsDesignTokens(appearance_).color(style_.color));
}

}  // namespace app
