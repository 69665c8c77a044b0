#pragma once

#include <QWidget>
#include <optional>
#include <string>

namespace app {

class DesktopAppearance;
class QuorinRowLabel;
class QuorinToggle;

/// The kit's row: its label, then at least 12 pixels of room, then the control (owned by the
/// row from now on), vertically centred. Texts are shown as given.
class QuorinRowWithControl : public QWidget {
    Q_OBJECT

  public:
    QuorinRowWithControl(const std::string& title, const std::optional<std::string>& subtitle,
                         QWidget* control, DesktopAppearance& appearance, QWidget* parent = nullptr);

    const QuorinRowLabel& label() const { return *label_; }
    QWidget* control() const { return control_; }

  private:
    QuorinRowLabel* label_;
    QWidget* control_;
};

/// A kit row with the switch, which carries the row's title and subtitle for accessibility so
/// the row is read and operated as one element. `toggled` reports the user's flips.
class QuorinToggleRow final : public QuorinRowWithControl {
    Q_OBJECT

  public:
    QuorinToggleRow(const std::string& title, const std::optional<std::string>& subtitle, bool isOn,
                    DesktopAppearance& appearance, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    QuorinToggle& toggle() const { return *toggle_; }

  signals:
    void toggled(bool on);

  private:
    QuorinToggle* toggle_;
};

}  // namespace app
