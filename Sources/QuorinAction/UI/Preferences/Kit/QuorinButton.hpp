#pragma once

#include <QAbstractButton>
#include <optional>

#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;

/// The settings pages' push button: its text at 12 semibold on a capsule, never cut. Small and
/// mini buttons are neutral (grey fill, the page's text colour), regular and large ones
/// prominent (accent fill, or the given tint, white text). Drawn at 40 % when disabled, 75 %
/// while pressed. Space clicks it; Return does not, so no button of a page is a default one.
class QuorinButton final : public QAbstractButton {
    Q_OBJECT

  public:
    enum class ControlSize { mini, small, regular, large };

    static constexpr bool isNeutral(ControlSize size) {
        return size == ControlSize::small || size == ControlSize::mini;
    }

    QuorinButton(const QString& text, ControlSize size, DesktopAppearance& appearance,
                 QWidget* parent = nullptr);

    ControlSize controlSize() const { return size_; }
    /// The prominent fill in place of the accent (a destructive button's red).
    void setTint(std::optional<SettingsColor> tint);
    /// Forces the prominent look whatever the size (a small confirm button).
    void setProminent(bool prominent);
    bool isProminent() const;
    /// The opacity it is drawn at now.
    double drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ControlSize size_;
    DesktopAppearance& appearance_;
    std::optional<SettingsColor> tint_;
    std::optional<bool> prominent_;
};

}  // namespace app
