#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Model/SettingsDesignRules.hpp"

namespace app {

class DesktopAppearance;

/// The hairline between two rows of a card: as wide as offered less its insets, 0.5 high in
/// `rowDivider` (a 1-pixel line at half strength on a screen of scale 1). The kit's sections
/// and reorderable lists use it with their own insets and thickness.
class SettingsDivider final : public QWidget {
    Q_OBJECT

  public:
    struct Style {
        double insetLeading = SettingsDesignRules::dividerInsetLeading;
        double insetTrailing = 0;
        double thickness = 0.5;
        SettingsColor color = SettingsDesignRules::Palette::rowDivider;
    };

    explicit SettingsDivider(DesktopAppearance& appearance, QWidget* parent = nullptr);
    SettingsDivider(DesktopAppearance& appearance, Style style, QWidget* parent = nullptr);

    const Style& style() const { return style_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    DesktopAppearance& appearance_;
    Style style_;
};

}  // namespace app
