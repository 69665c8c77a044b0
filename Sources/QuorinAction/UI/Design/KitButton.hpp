#pragma once

#include <QAbstractButton>

#include "QuorinAction/UI/Design/SpringAnimation.hpp"

namespace app {

class DesktopAppearance;

/// The kit's compact push buttons, painted: the primary one accent-filled with white text, the
/// secondary one on the control colour. Pressed, a button shrinks to 0.97 about its centre and
/// its shadow flattens, on a spring (response 0.2 s, damping 0.7) unless motion is reduced.
class KitButton final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { primary, secondary };

    static constexpr double pressedScale = 0.97;

    KitButton(Kind kind, const QString& text, DesktopAppearance& appearance, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    /// The scale drawn now (1 at rest, 0.97 once the press has settled).
    double currentScale() const { return scale_.value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pressChanged();
    QRectF shapeRect() const;

    Kind kind_;
    DesktopAppearance& appearance_;
    SpringAnimation scale_;
};

}  // namespace app
