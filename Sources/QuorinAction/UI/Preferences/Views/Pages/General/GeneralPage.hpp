#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/SystemPageFrame.hpp"

class QLabel;

namespace app {

class AccessibilityMonitoringLease;
class QuorinPicker;
class SettingsCard;
class SettingsControlButton;
class SettingsRow;
class SettingsRouter;
class SettingsToggleRow;
class ShortcutRecorderControl;
struct PreferencesServices;

/// The General page: the bar's triggers and hotkey, the save folder, the application's look,
/// tray icon, login item and introduction, the accessibility state, and the link-reply
/// destinations. Every control writes at once. While it shows, the permission is watched
/// closely and the login item re-read.
class GeneralPage final : public SystemPageFrame {
    Q_OBJECT

public:
    GeneralPage(PreferencesServices& services, SettingsRouter& router, QWidget* parent = nullptr);
    ~GeneralPage() override;

    SettingsToggleRow& appearAutomatically() const { return *appEnabled_; }
    SettingsToggleRow& holdMouse() const { return *mouseHold_; }
    SettingsToggleRow& menuBarIcon() const { return *menuBarIcon_; }
    SettingsToggleRow* startAtLogin() const { return startAtLogin_; }
    SettingsRow& saveLocation() const { return *saveLocation_; }
    QuorinPicker& appearancePicker() const { return *appearance_; }
    /// The bar's hotkey ("togglePopup"), recorded in place.
    ShortcutRecorderControl& hotkey() const { return *hotkey_; }
    /// The link-reply card; hidden while there are none.
    SettingsCard& linkReplies() const { return *linkReplies_; }
    /// The entries the link-reply card lists, in order.
    const std::vector<std::string>& listedReplies() const { return listedReplies_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeTriggers();
    QWidget* makeFiles();
    SettingsRow* makeSaveLocationRow();
    QWidget* makeApp();
    QWidget* makePermissions();
    void chooseSaveLocation();
    void setSaveLocation(const std::string& path);
    void showPermission();
    void rebuildLinkReplies();

    PreferencesServices& services_;
    SettingsRouter& router_;
    SettingsToggleRow* appEnabled_ = nullptr;
    SettingsToggleRow* mouseHold_ = nullptr;
    SettingsToggleRow* menuBarIcon_ = nullptr;
    SettingsToggleRow* startAtLogin_ = nullptr;
    SettingsCard* filesCard_ = nullptr;
    SettingsRow* saveLocation_ = nullptr;
    SettingsControlButton* resetLocation_ = nullptr;
    QuorinPicker* appearance_ = nullptr;
    ShortcutRecorderControl* hotkey_ = nullptr;
    QWidget* approvalDivider_ = nullptr;
    QWidget* approvalRow_ = nullptr;
    SettingsCard* linkReplies_ = nullptr;
    std::vector<std::string> listedReplies_;
    std::string fileSaveLocation_;
    std::unique_ptr<AccessibilityMonitoringLease> monitoring_;
    std::vector<core::Subscription> subscriptions_;
    class Bindings;
    std::unique_ptr<Bindings> bindings_;
};

}  // namespace app
