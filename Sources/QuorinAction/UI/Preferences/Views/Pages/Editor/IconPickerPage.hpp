#pragma once

#include <QWidget>

namespace app {

struct PreferencesServices;
class CustomIconManager;
class DesktopAppearance;
class IconPickerView;
class SettingsRouter;
class UnifiedIconProvider;

/// The icon picker as a full settings page: it writes into the router's icon target and goes
/// back after a choice. Without a target (or before the icons exist) it takes itself off the
/// path as soon as it shows.
class IconPickerPage final : public QWidget {
    Q_OBJECT

public:
    IconPickerPage(SettingsRouter& router, UnifiedIconProvider* catalogue, CustomIconManager* customIcons,
                   DesktopAppearance& appearance, QWidget* parent = nullptr);

    /// The page over the window's services and the process's appearance.
    static IconPickerPage* make(PreferencesServices& services, SettingsRouter& router);

    /// The picker; null on a page without a target.
    IconPickerView* picker() const { return picker_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsRouter& router_;
    IconPickerView* picker_ = nullptr;
    bool popped_ = false;
};

}  // namespace app
