#pragma once

#include <QColor>
#include <QLabel>
#include <QScreen>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"

// Small helpers the editing controls share.

namespace app::editorview {

inline bool isDark(const DesktopAppearance& appearance) { return appearance.effectiveScheme() == ColorScheme::dark; }

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

/// Gives a label its text colour, a colour of the kit resolved now and again whenever the
/// scheme changes.
inline void colorLabel(QLabel* label, const SettingsColor& color, DesktopAppearance& appearance) {
    const auto apply = [label, color, &appearance] {
        auto palette = label->palette();
        palette.setColor(QPalette::WindowText, SettingsDesignTokens(appearance).color(color));
        label->setPalette(palette);
    };
    apply();
    label->disconnect(&appearance);
    QObject::connect(&appearance, &DesktopAppearance::changed, label, apply);
}

/// A label at `size` pixels in a colour of the kit.
inline QLabel* caption(const QString& text, double size, const SettingsColor& color, DesktopAppearance& appearance,
                       QWidget* parent, std::optional<FontWeight> weight = std::nullopt) {
    auto* label = new QLabel(text, parent);
    label->setFont(SettingsDesignTokens::font(size, weight));
    colorLabel(label, color, appearance);
    return label;
}

/// Moves a popup under the middle of `anchor`, kept on the anchor's screen, and shows it.
inline void showBelow(QWidget& popup, QWidget& anchor) {
    QPoint at = anchor.mapToGlobal(QPoint(anchor.width() / 2 - popup.width() / 2, anchor.height() + 4));
    if (const QScreen* screen = anchor.screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - popup.height())));
    }
    popup.move(at);
    popup.show();
}

/// A full-width hairline.
inline SettingsDivider::Style fullWidthDivider() { return SettingsDivider::Style{.insetLeading = 0}; }

}  // namespace app::editorview
