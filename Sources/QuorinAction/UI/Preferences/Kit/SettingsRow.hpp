#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Kit/SettingsRowLabel.hpp"

namespace app {

class DesktopAppearance;

/// A row of a settings card: its label, at least 12 pixels of room, the trailing control (owned
/// by the row from now on; may be null) and, when asked, a chevron. Padded 14 across and 8 down,
/// at least 34 high; a long subtitle makes it taller.
class SettingsRow : public QWidget {
    Q_OBJECT

  public:
    SettingsRow(const SettingsRowContent& content, QWidget* trailing, bool showChevron,
                DesktopAppearance& appearance, QWidget* parent = nullptr);

    const SettingsRowLabel& label() const { return *label_; }
    QWidget* trailing() const { return trailing_; }
    bool showsChevron() const { return chevron_ != nullptr; }

  private:
    SettingsRowLabel* label_;
    QWidget* trailing_;
    QWidget* chevron_ = nullptr;
};

}  // namespace app
