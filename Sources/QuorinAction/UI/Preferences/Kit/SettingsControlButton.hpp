#pragma once

#include <QAbstractButton>
#include <optional>
#include <string>

#include "QuorinAction/UI/Preferences/Kit/SettingsControlShape.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;

/// A small capsule or circle control of the settings pages (an add button, a navigation pill):
/// a symbol, a text or both on the control shape, tinted or neutral, in the plain or the glass
/// form. Its accessible name is its text, else the name given with `setAccessibleName`.
class SettingsControlButton final : public QAbstractButton {
    Q_OBJECT

  public:
    struct Look {
        Look(SettingsControlShape::Form shape = SettingsControlShape::Form::capsule,
             std::optional<SettingsColor> shapeTint = std::nullopt, bool glassForm = false,
             bool isInteractive = false)
            : form(shape), tint(shapeTint), glass(glassForm), interactive(isInteractive) {}

        SettingsControlShape::Form form = SettingsControlShape::Form::capsule;
        std::optional<SettingsColor> tint;
        bool glass = false;
        bool interactive = false;
    };

    SettingsControlButton(std::string systemImage, const QString& text, Look look,
                          DesktopAppearance& appearance, QWidget* parent = nullptr);

    const Look& look() const { return look_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string systemImage_;
    Look look_;
    DesktopAppearance& appearance_;
};

}  // namespace app
