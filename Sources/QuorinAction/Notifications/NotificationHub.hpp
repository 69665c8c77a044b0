#pragma once

#include <optional>
#include <string_view>

#include "Core/Actions/ConfigurationRequest.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Settings/PreferenceTab.hpp"

namespace app {

/// The raw names of the application's in-process notifications, kept as the system's own
/// strings so that logs and any bridge to other processes agree on them.
namespace NotificationNames {
inline constexpr std::string_view openActionConfiguration = "VelloqOpenActionConfiguration";
inline constexpr std::string_view extensionsDidChange = "VelloqExtensionsDidChange";
inline constexpr std::string_view enabledStateChanged = "VelloqEnabledStateChanged";
inline constexpr std::string_view menuBarVisibilityChanged = "VelloqMenuBarVisibilityChanged";
inline constexpr std::string_view accessibilityChanged = "VelloqAccessibilityChanged";
inline constexpr std::string_view showSandboxPopup = "VelloqShowSandboxPopup";
inline constexpr std::string_view selectPreferencesTab = "VelloqSelectPreferencesTab";
inline constexpr std::string_view preferencesWindowDidShow = "VelloqPreferencesWindowDidShow";
inline constexpr std::string_view showOnboarding = "QuorinActionShowOnboarding";
inline constexpr std::string_view aiActionPresetsDidChange = "Velloq.AIActionPresetsDidChange";
/// Not in-process: the session-bus signal that links changed settings, carrying key names only.
inline constexpr std::string_view integrationSettingsDidChange = "com.velloq.integration.settingsDidChange";
}  // namespace NotificationNames

/// One named notification with a typed payload. Posting and observing happen on the main thread
/// (checked in Debug builds); observers run synchronously, in subscription order, on that thread.
template <typename Payload>
class Notification {
public:
    explicit Notification(std::string_view name) : name_(name) {}
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    std::string_view name() const { return name_; }

    void post(const Payload& payload = Payload{}) const {
        core::MainQueue::assertMainThread(name_);
        subject_.send(payload);
    }
    [[nodiscard]] core::Subscription observe(typename core::Subject<Payload>::Handler handler) const {
        return subject_.subscribe(std::move(handler));
    }
    std::size_t observerCount() const { return subject_.subscriberCount(); }

private:
    std::string_view name_;
    core::Subject<Payload> subject_;
};

/// No payload.
struct NoObject {
    bool operator==(const NoObject&) const = default;
};

/// The application's in-process notifications. A Boolean state travels as the payload; an
/// empty payload asks the observer to read the setting (or the permission state) again.
struct NotificationHub {
    Notification<core::ConfigurationRequest> openActionConfiguration{NotificationNames::openActionConfiguration};
    Notification<NoObject> extensionsDidChange{NotificationNames::extensionsDidChange};
    Notification<std::optional<bool>> enabledStateChanged{NotificationNames::enabledStateChanged};
    Notification<std::optional<bool>> menuBarVisibilityChanged{NotificationNames::menuBarVisibilityChanged};
    Notification<std::optional<bool>> accessibilityChanged{NotificationNames::accessibilityChanged};
    Notification<core::SelectionContext> showSandboxPopup{NotificationNames::showSandboxPopup};
    Notification<PreferenceTab> selectPreferencesTab{NotificationNames::selectPreferencesTab};
    Notification<NoObject> preferencesWindowDidShow{NotificationNames::preferencesWindowDidShow};
    Notification<NoObject> showOnboarding{NotificationNames::showOnboarding};
    Notification<NoObject> aiActionPresetsDidChange{NotificationNames::aiActionPresetsDidChange};

    /// The process's hub, created on first use.
    static NotificationHub& shared();
};

}  // namespace app
