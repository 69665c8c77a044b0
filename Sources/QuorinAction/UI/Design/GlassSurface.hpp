#pragma once

#include <QWidget>

namespace app {

class DesktopAppearance;

/// A rounded glass surface (background, then rim) that follows the desktop appearance: the
/// base of the kit's floating panels, the toast and the cards.
class GlassSurface : public QWidget {
    Q_OBJECT

public:
    explicit GlassSurface(DesktopAppearance& appearance, double cornerRadius, QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopAppearance& appearance_;
    double cornerRadius_;
};

}  // namespace app
