#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;

/// The rounded surface rows lie on: filled, with its border inside the edge, in colours that
/// follow the kit's scheme. Cards and sections put their rows in it.
class KitCardSurface final : public QWidget {
    Q_OBJECT

  public:
    struct Look {
        double radius = 16;
        SettingsColor fill;
        SettingsColor border;
        double borderWidth = 1;
    };

    KitCardSurface(Look look, DesktopAppearance& appearance, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
    DesktopAppearance& appearance_;
};

}  // namespace app
