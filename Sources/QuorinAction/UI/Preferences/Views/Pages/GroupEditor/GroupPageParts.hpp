#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"

class QLabel;
class QLineEdit;

namespace app {

class DesktopAppearance;
class IconPickerPopover;
class IconTileButton;
struct PreferencesServices;

/// The group pages' header card: the 48-point icon button that opens the icon picker, the
/// "Group Name" field and its caption. It stores nothing; the page owns the name and icon.
class GroupHeaderCard final : public QWidget {
    Q_OBJECT

  public:
    GroupHeaderCard(SettingsRouter::StringBinding title, SettingsRouter::StringBinding iconName, const QString& caption,
                    PreferencesServices& services, DesktopAppearance& appearance, QWidget* parent = nullptr);

    IconTileButton& iconButton() const { return *icon_; }
    QLineEdit& nameField() const { return *name_; }
    /// The open icon picker, none while closed.
    IconPickerPopover* picker() const { return picker_; }
    /// Shows the page's current name and icon.
    void refresh();

  signals:
    void edited();

  private:
    SettingsRouter::StringBinding title_;
    SettingsRouter::StringBinding iconName_;
    PreferencesServices& services_;
    DesktopAppearance& appearance_;
    IconTileButton* icon_;
    QLineEdit* name_;
    QPointer<IconPickerPopover> picker_;
};

/// A member's small icon tile (24 points on a faint rounded square), a button when it has an
/// action; nothing is drawn for no icon.
class MemberIconButton final : public QAbstractButton {
    Q_OBJECT

  public:
    MemberIconButton(std::filesystem::path customIconsDirectory, DesktopAppearance& appearance, QWidget* parent = nullptr);
    void setIcon(std::optional<core::ActionIcon> icon);
    const std::optional<core::ActionIcon>& shownIcon() const { return icon_; }
    QSize sizeHint() const override { return {24, 24}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::filesystem::path customIconsDirectory_;
    DesktopAppearance& appearance_;
    std::optional<core::ActionIcon> icon_;
};

namespace GroupPageParts {

/// "MEMBERS" over the member card.
QLabel* membersHeading(DesktopAppearance& appearance, QWidget* parent = nullptr);
/// A caption-sized secondary text, wrapped, 4 points in from the leading edge.
QLabel* footnote(const QString& text, DesktopAppearance& appearance, QWidget* parent = nullptr);
/// Opens the icon picker under `anchor` over `binding`, when the pickers' services exist.
IconPickerPopover* openPicker(SettingsRouter::StringBinding binding, PreferencesServices& services,
                              DesktopAppearance& appearance, QWidget* anchor);

}  // namespace GroupPageParts

}  // namespace app
