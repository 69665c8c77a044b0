#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
// The picker accessor converts the popover pointer: the full type is needed here.
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerView.hpp"

class QLineEdit;

namespace app {

class CustomIconManager;
class DesktopAppearance;
class SegmentedControl;
class UnifiedIconProvider;

/// The square icon button of an appearance block: the preview icon on a tile with an edit
/// badge, brighter while hovered.
class IconTileButton final : public QAbstractButton {
    Q_OBJECT

public:
    IconTileButton(std::filesystem::path customIconsDirectory, DesktopAppearance& appearance, QWidget* parent = nullptr);

    void setPreview(core::ActionIcon icon);
    const core::ActionIcon& preview() const { return preview_; }
    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::filesystem::path customIconsDirectory_;
    DesktopAppearance& appearance_;
    core::ActionIcon preview_ = core::ActionIcon::symbol("plus");
    bool hovered_ = false;
};

/// The appearance block of the page that creates a custom action: the icon button that opens
/// the icon picker, the name field, and "Show as:" Icon or Text. It stores nothing; the host
/// owns the three values and decides when to store them.
class ActionAppearanceFields final : public QWidget {
    Q_OBJECT

public:
    struct IntBinding {
        std::function<int()> get;
        std::function<void(int)> set;
    };
    struct Fields {
        SettingsRouter::StringBinding title;
        std::string displayTextFallback;
        SettingsRouter::StringBinding iconSymbol;
        std::string initialIconSymbol;
        std::optional<core::ActionIcon> baseIcon;
        IntBinding displayMode;
        std::optional<std::string> textGlyphFallbackSymbol = std::nullopt;
        std::function<void()> onPickIcon = {};
    };

    ActionAppearanceFields(Fields fields, UnifiedIconProvider& catalogue, CustomIconManager& customIcons,
                           DesktopAppearance& appearance, QWidget* parent = nullptr);

    IconTileButton& iconButton() const { return *icon_; }
    QLineEdit& nameField() const { return *name_; }
    SegmentedControl& displayModeControl() const { return *mode_; }
    /// The open picker popover, none while closed.
    IconPickerPopover* picker() const { return picker_; }
    /// Shows the host's current values.
    void refresh();

private:
    void openPicker();

    Fields fields_;
    UnifiedIconProvider& catalogue_;
    CustomIconManager& customIcons_;
    DesktopAppearance& appearance_;
    IconTileButton* icon_;
    QLineEdit* name_;
    SegmentedControl* mode_;
    QPointer<IconPickerPopover> picker_;
};

}  // namespace app
