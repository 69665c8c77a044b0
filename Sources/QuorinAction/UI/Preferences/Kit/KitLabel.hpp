#pragma once

#include <QLabel>

#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;

/// A text of the settings kit: a label in one font whose colour follows the kit's scheme,
/// repainted on every change of it. Plain text only; wrapping is the caller's choice.
class KitLabel final : public QLabel {
    Q_OBJECT

  public:
    KitLabel(const QString& text, const QFont& font, SettingsColor color, DesktopAppearance& appearance,
             QWidget* parent = nullptr);

    void setColor(SettingsColor color);
    /// Announces the label to accessibility as a heading (a section's title).
    void setHeading(bool heading);
    bool isHeading() const { return heading_; }

  private:
    void applyColor();

    SettingsColor color_;
    DesktopAppearance& appearance_;
    bool heading_ = false;
};

}  // namespace app
