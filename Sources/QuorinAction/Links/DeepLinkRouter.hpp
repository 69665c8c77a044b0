#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Integration/IntegrationCommand.hpp"
#include "Core/Integration/VelloqDeepLink.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/URL.hpp"
#include "QuorinAction/Settings/IntegrationSettings.hpp"

namespace app {

/// What a link needs the user to agree to; one alert at a time.
struct DeepLinkConfirmation {
    struct Settings {
        std::vector<DeepLinkSettingChange> changes;  // in display order
        bool operator==(const Settings&) const = default;
    };
    struct Callback {
        std::string destination;  // already shortened for display
        bool remembered = false;
        bool operator==(const Callback&) const = default;
    };
    struct Pause {
        bool operator==(const Pause&) const = default;
    };
    struct Resume {
        bool operator==(const Resume&) const = default;
    };
    struct ResetAppearance {
        bool operator==(const ResetAppearance&) const = default;
    };

    std::variant<Settings, Callback, Pause, Resume, ResetAppearance> kind;

    bool operator==(const DeepLinkConfirmation&) const = default;
};

struct DeepLinkAlertText {
    std::string title;
    std::string message;

    bool operator==(const DeepLinkAlertText&) const = default;
};

/// Carries out "quorinaction" links from other programs and web pages. Any page can open such
/// a link, so every change of settings, pause, resume and appearance reset is confirmed by the
/// user first, and a reply opens another program only at a destination the user allowed.
/// Links only reach the curated settings of IntegrationSettings.
///
/// Main thread only. The collaborators are injected: `confirm` shows one alert and calls back
/// once (on the main thread) with the user's answer; the router never waits. Callbacks that
/// arrive after the router is destroyed do nothing.
class DeepLinkRouter final {
public:
    using Confirm = std::function<void(const DeepLinkConfirmation&, std::function<void(bool)> answer)>;
    using OpenURL = std::function<void(const core::URL&)>;
    using Broadcast = std::function<void(const std::vector<std::string>& names)>;

    /// How long a declined reply destination stays refused without asking again.
    static constexpr std::chrono::seconds declineWindow{60};
    static constexpr double pauseSeconds = 3600;

    /// Reply destinations, in key form: "scheme://host", "scheme:" without a host.
    struct ReplyTargets {
        std::optional<core::URL> callback;  // "callback" or "x-success"
        std::optional<core::URL> error;     // "x-error"
        std::optional<core::URL> cancel;    // "x-cancel"

        ReplyTargets(std::optional<core::URL> callbackURL, const core::URL& linkURL);
    };

    DeepLinkRouter(core::SettingsStore& store, Confirm confirm, OpenURL openURL, Broadcast broadcast, std::shared_ptr<core::Clock> clock,
                   std::shared_ptr<IntegrationSideEffects> sideEffects = nullptr);
    ~DeepLinkRouter();
    DeepLinkRouter(const DeepLinkRouter&) = delete;
    DeepLinkRouter& operator=(const DeepLinkRouter&) = delete;

    /// Replaces the action that opens the Settings window (nothing happens until set).
    void configure(std::function<void()> openPreferences);

    /// Carries out one link; false (and a log line) when the URL is no deep link of ours.
    bool handle(const core::URL& url);
    bool handle(std::string_view urlText);

    bool isAwaitingConfirmation() const { return isAwaitingConfirmation_; }

    /// Lower-cased schemes of programs that can run commands: replies to them are asked every
    /// time and never remembered.
    static const std::set<std::string>& alwaysAskCallbackSchemes();
    static DeepLinkAlertText alertText(const DeepLinkConfirmation& confirmation);
    static std::string confirmationMessage(const std::vector<DeepLinkSettingChange>& changes);
    /// The URL as one display line of at most 80 characters (plus "…"), keeping its scheme
    /// and host visible.
    static std::string displayedDestination(const core::URL& url);
    static std::optional<std::string> callbackKey(const core::URL& url);
    static std::string anyHostKey(std::string_view scheme);

private:
    using Answer = std::function<void(std::optional<bool>)>;
    using Proceed = std::function<void()>;

    void run(const core::VelloqDeepLink& link, const core::URL& url);
    void runCommand(core::IntegrationCommand command, const ReplyTargets& targets);
    void confirmThenWrite(const std::map<std::string, std::string>& values, const ReplyTargets& targets);
    void write(const std::map<std::string, std::string>& values, const std::optional<core::URL>& callback);
    void reply(const std::optional<core::URL>& callback, const core::json::Json& payload);
    void replyFailure(const ReplyTargets& targets, const std::string& message, bool cancelled);
    void deliver(const core::URL& reply, const core::URL& callback);
    /// Asks through the gate; `proceed` runs only on yes. Refusals and declines reply with a
    /// failure to the link's error or cancel target.
    void askToProceed(const DeepLinkConfirmation& confirmation, const ReplyTargets& targets, const std::string& what,
                      Proceed proceed);
    /// The single-alert gate: no answer at once while another alert is up.
    void ask(const DeepLinkConfirmation& confirmation, Answer answer);
    void broadcast(std::vector<std::string> names);
    bool isAllowedWithoutAsking(const core::URL& url);
    void migrateStoredDestinationsIfNeeded();
    /// Runs `body` only while this router exists.
    std::function<void(bool)> guarded(std::function<void(bool)> body);

    core::SettingsStore& store_;
    std::function<void()> openPreferences_;
    Confirm confirm_;
    OpenURL openURL_;
    Broadcast broadcastNames_;
    std::shared_ptr<core::Clock> clock_;
    std::shared_ptr<IntegrationSideEffects> sideEffects_;
    std::map<std::string, std::chrono::system_clock::time_point> declinedDestinations_;
    bool isAwaitingConfirmation_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
