#pragma once

#include <QAbstractButton>

namespace app {

class DesktopAppearance;

/// The chevron at a row's end that opens the row's page: 18 x 18, reached by the keyboard,
/// with the kit's focus ring.
class SettingsChevronButton final : public QAbstractButton {
public:
    SettingsChevronButton(DesktopAppearance& appearance, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopAppearance& appearance_;
};

}  // namespace app
