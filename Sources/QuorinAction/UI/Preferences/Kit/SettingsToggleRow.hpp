#pragma once

#include <QWidget>

#include "QuorinAction/UI/Design/SettingBinding.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"

namespace app {

class QuorinToggle;

/// A settings row whose trailing control is the kit's switch, named for accessibility by the
/// row's title. The value lives with the page: `toggled` reports the user's flips, `setOn`
/// shows the page's value; `bind` does both with a stored setting.
class SettingsToggleRow final : public SettingsRow {
    Q_OBJECT

  public:
    SettingsToggleRow(const SettingsRowContent& content, bool isOn, DesktopAppearance& appearance,
                      QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    QuorinToggle& toggle() const { return *toggle_; }

    /// Shows the setting's value, writes the user's flips to it at once and follows every other
    /// write of it. The binding must outlive the row.
    void bind(SettingBinding<bool>& binding);

  signals:
    void toggled(bool on);

  private:
    QuorinToggle* toggle_;
};

}  // namespace app
