#pragma once

#include <QCheckBox>
#include <QPainter>

namespace app {

class DesktopAppearance;
class SettingsDesignTokens;

/// The application's one switch: a small painted switch, accent-filled when on. It is a check
/// box underneath, so Space toggles it, a click anywhere on it does, and accessibility announces
/// it as a check box with its state; its accessible name is the title of the row it sits in.
class QuorinToggle final : public QCheckBox {
    Q_OBJECT

  public:
    explicit QuorinToggle(DesktopAppearance& appearance, QWidget* parent = nullptr);

    /// Shows the owner's value without reporting it as the user's flip.
    void showValue(bool on);
    /// Names the switch for accessibility after the row it sits in.
    void nameAfterRow(const QString& title, const QString& subtitle);

    QSize sizeHint() const override;

    /// How one switch is drawn; lists that paint their rows draw theirs with it.
    struct SwitchState {
        bool on = false;
        bool enabled = true;
        bool pressed = false;
        bool focused = false;
    };
    static QSizeF trackSize();
    static void paintSwitch(QPainter& painter, const QRectF& track, SwitchState state,
                            const SettingsDesignTokens& tokens);
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

  private:
    DesktopAppearance& appearance_;
};

}  // namespace app
