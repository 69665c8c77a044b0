#pragma once

#include <QWidget>

namespace app {

class DesktopAppearance;

/// The background of the kit's windows: the window colour of the effective scheme, repainted
/// when the desktop's appearance changes. The desktop blurs nothing behind a window, so there is
/// no material to choose.
class VisualEffectView final : public QWidget {
    Q_OBJECT

public:
    explicit VisualEffectView(DesktopAppearance& appearance, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopAppearance& appearance_;
};

}  // namespace app
