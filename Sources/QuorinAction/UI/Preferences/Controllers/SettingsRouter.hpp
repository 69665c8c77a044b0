#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ConfigurationRequest.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/QuorinPaneMemory.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsNotice.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// The Settings window's one navigation model: the path of open pages (never empty, the
/// top-level page first), a back/forward history of whole paths, the notice, the configuration
/// requests waiting for an action's editor, the icon picker's target and the page-menu
/// commands. Lives as long as its owner (the window controller), across closings of the
/// window. Main thread only; publishes synchronously.
class SettingsRouter final {
public:
    /// Page changes slide and fade over this long (none under reduced motion); notices fade
    /// over `noticeSeconds`.
    static constexpr double transitionSeconds = 0.22;
    static constexpr double noticeSeconds = 0.2;
    static constexpr std::size_t historyLimit = 100;

    /// Where the icon picker writes the chosen symbol name.
    struct StringBinding {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    /// What the action destinations read: the catalogue's actions, and the preset id behind an
    /// AI action id.
    struct Catalogue {
        std::function<core::ActionList()> actions;
        std::function<std::optional<std::string>(std::string_view actionID)> presetID;
    };

    /// Opens on [general], or on the page `paneMemory` restores; without a memory nothing is
    /// remembered.
    explicit SettingsRouter(std::optional<QuorinPaneMemory> paneMemory = std::nullopt, Catalogue catalogue = {});
    SettingsRouter(const SettingsRouter&) = delete;
    SettingsRouter& operator=(const SettingsRouter&) = delete;

    const core::Published<SettingsPath>& path() const { return path_; }
    const core::Published<std::vector<SettingsPath>>& history() const { return history_; }
    const core::Published<int>& historyIndex() const { return historyIndex_; }
    const core::Published<std::optional<SettingsNotice>>& notice() const { return notice_; }
    /// Whether the path change being published runs the transition (read while it publishes).
    bool isAnimatingPathChange() const { return animating_; }
    const std::optional<QuorinPaneMemory>& paneMemory() const { return paneMemory_; }

    const SettingsPage& currentPage() const { return path_.get().back(); }
    const SettingsPage& sidebarPage() const { return path_.get().front(); }
    bool canGoBack() const { return historyIndex_.get() > 0; }
    bool canGoForward() const { return historyIndex_.get() < static_cast<int>(history_.get().size()) - 1; }

    /// Replaces the path and records it, dropping the forward part; an empty path or the
    /// current one changes nothing.
    void show(const SettingsPath& path, bool animated);
    /// Opens `page` on top, or cuts the path back to end at an equal page already in it.
    void push(const SettingsPage& page);
    void pop();
    /// Makes `page` the only page, without the transition.
    void select(const SettingsPage& page);
    void goBack();
    void goForward();
    /// Sets the path from a binding: remembered, not recorded in the history.
    void assignPath(const SettingsPath& path);

    void notify(SettingsNotice notice);
    void notifyError(const std::string& title, const std::string& message);
    void confirmDestructive(const std::string& title, const std::string& message, const std::string& confirmTitle,
                            std::function<void()> onConfirm);
    void dismissNotice();
    /// Clears the notice, then runs its confirm action (if it had one).
    void confirmNotice();

    /// Stores the request for the action's editor (dropped for an action that launches AI),
    /// then shows the action's settings.
    void openConfiguration(const core::Action& action, const std::optional<core::ConfigurationRequest>& request);
    /// Shows the action's settings, storing no request.
    void open(const core::Action& action);
    SettingsPath destination(const core::Action& action) const;
    std::optional<core::ConfigurationRequest> configurationRequest(const std::string& actionID) const;
    void clearConfigurationRequest(const std::string& actionID);

    /// Opens a new icon-picker page that writes into `binding`.
    void pushIconPicker(StringBinding binding);
    const std::optional<StringBinding>& iconTarget() const { return iconTarget_; }
    std::int64_t iconPickerToken() const { return iconPickerToken_; }

    /// Page-menu command ids for the page that shows; a page acts on them only while current.
    const core::Subject<std::string>& pageCommands() const { return pageCommands_; }
    void sendPageCommand(const std::string& command) const { pageCommands_.send(command); }

private:
    void setPath(SettingsPath path, bool animated);

    core::Published<SettingsPath> path_;
    std::optional<QuorinPaneMemory> paneMemory_;
    core::Published<std::vector<SettingsPath>> history_;
    core::Published<int> historyIndex_{0};
    core::Published<std::optional<SettingsNotice>> notice_;
    std::optional<StringBinding> iconTarget_;
    std::int64_t iconPickerToken_ = 0;
    std::map<std::string, core::ConfigurationRequest> configurationRequests_;
    core::Subject<std::string> pageCommands_;
    Catalogue catalogue_;
    bool animating_ = false;
};

}  // namespace app
