#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace app {

class DesktopAppearance;
class PopupModeStore;
class PopupRootView;
class SettingBindingBase;
class PopupPanelPort;

/// Bindings that call `onChange` after every write of one of the popup's eight look settings,
/// on the main queue, in `receiver`'s thread, while both live.
std::vector<std::unique_ptr<SettingBindingBase>> followPopupLook(core::SettingsStore& settings, QObject* receiver,
                                                                 std::function<void()> onChange);

/// The live preview of the Appearance page: a band 116 high showing the real bar, static, with
/// search, copy, cut and paste in the stored theme, colour mode and scale, 12 from the top,
/// over a three-stop gradient of the popup's scheme (an X11 desktop offers no portable way to
/// read its wallpaper). It follows every write of the popup's look settings at once.
class PopupSwatch final : public QWidget {
    Q_OBJECT

public:
    static constexpr int bandHeight = 116;
    static constexpr int topInset = 12;

    PopupSwatch(core::SettingsStore& settings, DesktopAppearance& appearance, const core::ActionPresenting* presenter,
                QWidget* parent = nullptr);
    ~PopupSwatch() override;

    PopupRootView& bar() const { return *root_; }
    /// Whether the preview draws in the dark scheme now.
    bool isDark() const;
    /// How many times the bar was laid out again after a setting changed.
    int rebinds() const { return rebinds_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebind();
    void place();

    core::SettingsStore& settings_;
    DesktopAppearance& appearance_;
    class Look;
    class Presenter;
    std::shared_ptr<Look> look_;
    std::unique_ptr<Presenter> ownPresenter_;
    std::unique_ptr<PopupModeStore> store_;
    std::unique_ptr<PopupPanelPort> panel_;
    PopupRootView* root_;
    core::ActionList actions_;
    std::vector<std::unique_ptr<SettingBindingBase>> bindings_;
    int rebinds_ = 0;
};

}  // namespace app
