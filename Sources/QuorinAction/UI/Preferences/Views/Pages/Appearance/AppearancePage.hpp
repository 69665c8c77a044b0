#pragma once

#include <memory>
#include <vector>

#include "QuorinAction/UI/Preferences/Views/Pages/SystemPageFrame.hpp"

class QLabel;
class QSlider;

namespace app {

class PopupSwatch;
class SettingBindingBase;
class SettingsControlButton;
class SettingsSegmentedPicker;
class SettingsToggleRow;
struct PreferencesServices;

/// The popup's look: theme and colour mode over the live preview, horizontal and vertical
/// position and scale, contextual actions first or not, and a reset of all eight look
/// settings. Every control writes its setting at once and follows writes made elsewhere.
class PopupThemeSelector final : public QWidget {
    Q_OBJECT

public:
    PopupThemeSelector(PreferencesServices& services, QWidget* parent = nullptr);
    ~PopupThemeSelector() override;

    PopupSwatch& swatch() const { return *swatch_; }
    SettingsSegmentedPicker& theme() const { return *theme_; }
    SettingsSegmentedPicker& colorMode() const { return *colorMode_; }
    SettingsSegmentedPicker& alignment() const { return *alignment_; }
    SettingsSegmentedPicker& verticalPosition() const { return *vertical_; }
    QSlider& scale() const { return *scale_; }
    QLabel& scaleLabel() const { return *scaleLabel_; }
    SettingsToggleRow& contextual() const { return *contextual_; }
    SettingsControlButton& configureContextual() const { return *configure_; }
    SettingsControlButton& reset() const { return *reset_; }

private:
    QWidget* themeCard();
    QWidget* positionCard();
    QWidget* behaviorCard();
    QWidget* resetRow();
    void showSettings();
    void openContextualMenu();

    PreferencesServices& services_;
    PopupSwatch* swatch_ = nullptr;
    SettingsSegmentedPicker* theme_ = nullptr;
    SettingsSegmentedPicker* colorMode_ = nullptr;
    SettingsSegmentedPicker* alignment_ = nullptr;
    SettingsSegmentedPicker* vertical_ = nullptr;
    QSlider* scale_ = nullptr;
    QLabel* scaleLabel_ = nullptr;
    SettingsToggleRow* contextual_ = nullptr;
    SettingsControlButton* configure_ = nullptr;
    SettingsControlButton* reset_ = nullptr;
    std::vector<std::unique_ptr<SettingBindingBase>> bindings_;
};

/// The Appearance page: the popup theme selector in the system pages' scrolling column.
class AppearancePage final : public SystemPageFrame {
    Q_OBJECT

public:
    explicit AppearancePage(PreferencesServices& services, QWidget* parent = nullptr);
    PopupThemeSelector& selector() const { return *selector_; }

private:
    PopupThemeSelector* selector_;
};

}  // namespace app
