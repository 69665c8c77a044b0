/*
 * Builds the tray menu's entries, carries out the chosen command and derives the icon's look from
 * the settings. The settings store holds the end of a pause; syncPause() compares it with the
 * clock, keeps a single timer for it and sends the icon state, which is why pausing, resuming,
 * waking up and opening the root menu all go through it. Clicks arrive in perform(), which changes
 * settings or rules here or passes the request to the collaborators. Switch and rule changes are
 * then posted on the hub, and this class's own subscription refreshes the icon. The last valid
 * target application is remembered for the time when this process itself is in front.
 */
#include "QuorinAction/UI/Controllers/StatusMenu.hpp"

#include <cmath>
#include <ctime>

#include <unistd.h>

#include "Core/Log.hpp"
#include "Core/Selection/AppFilter.hpp"
#include "Core/Settings/AppPause.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/QuorinKit/QuorinStatusMenu.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

namespace app {

namespace {
using K = core::SettingKeys;
using Command = MenuEntry::Command;

MenuEntry item(std::string title, Command command) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.command = command;
    return entry;
}

// The English text is looked up with its placeholder still in it, and the name goes in afterwards,
// so one translation serves every name. Only the first "%@" is replaced; a translation without one
// comes back unchanged.
std::string fill(std::string_view english, const std::string& name) {
    auto text = core::L(english);
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}
}  // namespace

StatusMenu::StatusMenu(Collaborators collaborators) : c_(std::move(collaborators)) {
    // Tasks posted to the main queue can run after this menu is destroyed. They hold this weak
    // pointer and touch `this` only when it can still be locked.
    std::weak_ptr<bool> alive = alive_;
    subscriptions_.push_back(c_.hub.enabledStateChanged.observe([this](const std::optional<bool>& enabled) {
        handleStateChanged(enabled);
    }));
    subscriptions_.push_back(c_.hub.menuBarVisibilityChanged.observe([this](const std::optional<bool>& visible) {
        handleMenuBarVisibilityChanged(visible);
    }));
    subscriptions_.push_back(c_.hub.openActionConfiguration.observe(
        [this](const core::ConfigurationRequest& request) { c_.actions.openActionConfiguration(request); }));
    // Has to be set before the syncPause() below, which sends an icon state that contains it.
    iconVisible_ = c_.settings.get(AppSettingKeys::showMenuBarIcon());
    // Any writer of the pause end (a link, another window) is followed on the main thread.
    subscriptions_.push_back(c_.settings.publisher(K::pauseUntilTimestamp()).subscribe([this, alive](const double&) {
        core::MainQueue::post([this, alive] {
            if (alive.lock()) syncPause();
        });
    }));
    // Takes up a pause that is already stored, arming its timer, or clears one whose end has
    // passed.
    syncPause();
}

StatusMenu::~StatusMenu() = default;

// Fractional seconds since the clock's epoch, the scale on which the stored pause end is compared.
double StatusMenu::nowSeconds() const {
    return std::chrono::duration<double>(c_.clock->now().time_since_epoch()).count();
}

// lastActiveApp_ is only ever set to an application that passed this check. rootMenu() relies on
// that when it dereferences the target's bundle identifier without testing it.
bool StatusMenu::isValidTargetApp(const std::optional<core::RunningApplication>& application) const {
    if (!application || !application->bundleIdentifier || application->bundleIdentifier->empty()) return false;
    // This process's own windows (the tray menu, a dialog) are never a target, whatever they are called.
    if (application->processIdentifier == ::getpid()) return false;
    const auto& id = *application->bundleIdentifier;
    return id != c_.ownBundleIdentifier && !core::AppFilter::isExcluded(id) && application->isRegular;
}

std::optional<core::RunningApplication> StatusMenu::resolveFrontmostApp() {
    auto front = c_.frontmost.frontmost();
    if (isValidTargetApp(front)) {
        lastActiveApp_ = front;
        return front;
    }
    return lastActiveApp_;
}

void StatusMenu::applicationActivated(const core::RunningApplication& application) {
    if (isValidTargetApp(application)) lastActiveApp_ = application;
}

void StatusMenu::followActivations(const WorkspaceWatcher& workspace) {
    // Who is in front is asked here, once the desktop is followed, and not at construction: the
    // question opens the input library and its X connections, which must not come before the
    // icon's first paint.
    if (!lastActiveApp_) {
        if (const auto front = c_.frontmost.frontmost(); isValidTargetApp(front)) lastActiveApp_ = front;
    }
    activations_ = workspace.activeWindow().subscribe([this](const std::optional<WorkspaceWatcher::WindowId>& window) {
        // No active window (the desktop, a closing window) changes nothing to remember.
        if (!window) return;
        // The window id serves as a signal only; which application it belongs to is asked from the
        // frontmost source.
        if (const auto front = c_.frontmost.frontmost()) applicationActivated(*front);
    });
}

std::string StatusMenu::resumeTitle(double remainingSeconds) {
    // Rounding up keeps the title from promising less time than is left: 61 seconds show as 2
    // minutes, 60 as 1. The lower bound of 1 covers zero and negative input.
    const auto minutes = std::max<long long>(1, static_cast<long long>(std::ceil(remainingSeconds / 60)));
    return fill("Resume Velloq (%@m left)", std::to_string(minutes));
}

std::chrono::system_clock::time_point StatusMenu::startOfNextDay(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // When the local time cannot be worked out, here or in mktime below, the same hour tomorrow
    // stands in for midnight.
    if (!::localtime_r(&seconds, &local)) return now + std::chrono::hours(24);
    // mktime normalises a day past the end of the month, so January 32 becomes February 1 and no
    // calendar arithmetic is needed here.
    local.tm_mday += 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // A negative value makes mktime work out whether daylight saving time applies at that
    // midnight. Keeping today's flag would put the result an hour off when the clocks change in
    // between.
    local.tm_isdst = -1;
    const std::time_t next = std::mktime(&local);
    if (next == static_cast<std::time_t>(-1)) return now + std::chrono::hours(24);
    return std::chrono::system_clock::from_time_t(next);
}

StatusIconState StatusMenu::iconState() const {
    const bool enabled = c_.settings.get(K::isAppEnabled());
    const bool paused = core::AppPause::isActive(c_.settings, c_.clock->now());
    StatusIconState state;
    state.isVisible = iconVisible_;
    state.isActive = enabled && !paused;
    state.accessibilityLabel = appName;
    // A pause takes precedence over the switch: while one runs, the text says "paused" even if
    // automatic appearing is off as well.
    state.accessibilityValue = paused    ? core::L("Velloq is paused")
                               : enabled ? core::L("Appear Automatically is on")
                                         : core::L("Appear Automatically is off");
    return state;
}

void StatusMenu::notifyIcon() { iconChanged_.send(iconState()); }

std::vector<MenuEntry> StatusMenu::rootMenu() {
    core::MainQueue::assertMainThread("StatusMenu");
    // Runs before any entry is built, so that a pause that has just ended is cleared and the icon
    // refreshed before the menu reads the same settings.
    syncPause();
    std::vector<MenuEntry> menu;

    auto resume = item(core::L("Resume Velloq"), Command::resume);
    const double remaining = core::AppPause::remaining(c_.settings, c_.clock->now());
    resume.isVisible = remaining > 0;
    if (remaining > 0) resume.title = resumeTitle(remaining);
    menu.push_back(resume);

    auto toggle = item(core::L("Appear Automatically"), Command::toggleEnabled);
    toggle.isCheckable = true;
    toggle.isChecked = c_.settings.get(K::isAppEnabled());
    menu.push_back(toggle);

    auto pauseApp = item(core::L("Pause in App"), Command::toggleAppPause);
    pauseApp.isCheckable = true;
    pauseApp.isVisible = false;
    if (const auto target = resolveFrontmostApp()) {
        const auto name = target->localizedName.value_or(core::L("Current App"));
        // The check mark follows the resolved policy and not just the user's own rule, since a
        // built-in rule or a pattern can switch the application off too. toggleCurrentAppPause()
        // decides by the same value.
        const bool disabled = c_.rules.resolvePolicies(*target->bundleIdentifier).disabled;
        pauseApp.isVisible = true;
        pauseApp.isChecked = disabled;
        pauseApp.title = fill(disabled ? "Paused in %@" : "Pause in %@", name);
    }
    menu.push_back(pauseApp);

    // An entry that only opens a submenu carries Command::none, which perform() ignores.
    auto pause = item(core::L("Pause"), Command::none);
    pause.submenu = {item(core::L("Pause for 30 Minutes"), Command::pause30Minutes),
                     item(core::L("Pause for 1 Hour"), Command::pause1Hour),
                     item(core::L("Pause Until Tomorrow"), Command::pauseUntilTomorrow)};
    menu.push_back(pause);
    menu.push_back(MenuEntry::separator());

    auto actions = item(core::L("Actions"), Command::none);
    actions.isActionsSubmenu = true;
    menu.push_back(actions);
    menu.push_back(item(core::L("Report Issue…"), Command::reportIssue));

    // The closing block every menu of the product family ends with.
    QuorinStatusMenuActions tailActions;
    tailActions.checkForUpdates = Command::checkForUpdates;
    const auto tail = QuorinStatusMenu::appendFamilyTail(menu, appName, tailActions, QuorinLanguages::current());
    // Without an updates provider the default state applies: no version is named and the entry is
    // disabled.
    const auto updates = c_.updates ? c_.updates() : UpdateState{};
    // The tail reports the position of its update entry as an index into `menu`. The reference is
    // taken only after the last entry was appended, because a growing vector would invalidate it.
    auto& check = menu[*tail.checkForUpdates];
    check.isEnabled = updates.canCheckForUpdates;
    if (updates.availableVersion) {
        check.title = updates.isStagedForQuitInstall ? fill("Update Ready on Quit (v%@)…", *updates.availableVersion)
                                                     : fill("Update Available (v%@)…", *updates.availableVersion);
    }
    return menu;
}

std::vector<MenuEntry> StatusMenu::actionsMenu() {
    std::vector<MenuEntry> menu{item(core::L("Manage Actions…"), Command::openActionsTab), MenuEntry::separator()};
    // Without a rows provider the list is empty, and the menu then shows the disabled placeholder
    // entry at the end.
    const auto rows = c_.actionRows ? c_.actionRows(c_.settings.get(K::disabledActionIDs()), c_.settings.get(K::isAIEnabled()))
                                    : std::vector<core::TopLevelActionItem>{};
    for (const auto& row : rows) {
        if (row.offReason) {
            // Switched on only where the package is reviewed: the row says so and opens the
            // package's page in Settings, where it is reviewed; it never changes a switch.
            auto gated = item(row.title + " \u2014 " + *row.offReason, Command::openPackagePage);
            gated.icon = row.icon;
            gated.row = row;
            menu.push_back(std::move(gated));
            continue;
        }
        auto entry = item(row.title, Command::toggleAction);
        entry.isCheckable = true;
        entry.isChecked = row.isEnabled;
        entry.icon = row.icon;
        // The row travels with the entry, because perform() gets nothing else to tell which action
        // was clicked.
        entry.row = row;
        menu.push_back(std::move(entry));
    }
    if (rows.empty()) {
        auto none = item(core::L("No Actions Available"), Command::none);
        none.isEnabled = false;
        menu.push_back(none);
    }
    return menu;
}

// Toggle commands negate what is stored at the time of the click, not the check mark the entry was
// drawn with, so an entry from a menu built earlier still flips the current state.
void StatusMenu::perform(const MenuEntry& entry) {
    switch (entry.command) {
        case Command::none: return;
        case Command::resume: return resumeFromPause();
        case Command::toggleEnabled: return toggleEnabled();
        case Command::toggleAppPause: return toggleCurrentAppPause();
        case Command::pause30Minutes: return pauseFor(1800);
        case Command::pause1Hour: return pauseFor(3600);
        case Command::pauseUntilTomorrow: return pauseUntilTomorrow();
        case Command::openActionsTab: return c_.actions.showPreferences(PreferenceTab::actions);
        case Command::toggleAction:
            // A toggle entry that carries no row does nothing.
            if (entry.row) toggleActionItem(*entry.row);
            return;
        case Command::openPackagePage:
            // The configuration of a gated action opens its package's page.
            if (entry.row) c_.actions.openActionConfiguration({.actionID = entry.row->id});
            return;
        case Command::reportIssue: return c_.actions.openReportIssue();
        case Command::settings: return c_.actions.showPreferences(std::nullopt);
        case Command::checkForUpdates: return c_.actions.checkForUpdates();
        case Command::about: return c_.actions.showPreferences(PreferenceTab::about);
        case Command::quit:
            core::Log::shell().notice("Quitting: chosen in the tray menu");
            return c_.actions.quit();
    }
}

void StatusMenu::toggleEnabled() {
    const bool enabled = !c_.settings.get(K::isAppEnabled());
    // Stored before the post, because handleStateChanged() ignores the posted value and
    // iconState() reads the setting again.
    c_.settings.set(K::isAppEnabled(), enabled);
    // The hub reaches this menu's own handler too, which refreshes the icon.
    c_.hub.enabledStateChanged.post(enabled);
}

void StatusMenu::toggleActionItem(const core::TopLevelActionItem& row) {
    if (row.offReason) return;  // a package under review has no switch here
    if (row.isAI) {
        // All AI rows share the one AI setting, so clicking any of them switches every AI action.
        // Other rows are switched by their own id in the disabled set.
        const bool enabled = !c_.settings.get(K::isAIEnabled());
        c_.settings.set(K::isAIEnabled(), enabled);
        c_.actions.setAIEnabled(enabled);
    } else {
        auto disabled = c_.settings.get(K::disabledActionIDs());
        // erase() returns how many elements it removed. If the id was in the set, the action is
        // now on and nothing more is needed; if it was not, the action was on and its id is added.
        if (!disabled.erase(row.id)) disabled.insert(row.id);
        c_.settings.set(K::disabledActionIDs(), disabled);
    }
    c_.hub.enabledStateChanged.post(std::nullopt);
}

// Flips the resolved policy of the target application by editing user rules. A rule shared with
// other applications is never switched as a whole: the target's id is taken out and the rest goes
// back. For example, pausing A when a rule lists A and B removes that rule, adds it again for B
// alone, and adds a new disabled rule for A.
void StatusMenu::toggleCurrentAppPause() {
    const auto target = resolveFrontmostApp();
    if (!target || !target->bundleIdentifier || target->bundleIdentifier->empty()) return;
    const auto& id = *target->bundleIdentifier;
    const auto& save = c_.rulesSaveURL;
    const auto& userRules = c_.rules.userRules();
    std::optional<core::AppRule> rule;
    for (const auto& candidate : userRules) {
        // The ids are compared exactly and the first match wins, so a rule that covers the
        // application only through a pattern is not found here.
        if (std::find(candidate.bundleIdentifiers.begin(), candidate.bundleIdentifiers.end(), id) !=
            candidate.bundleIdentifiers.end()) {
            // A copy, since the calls below change the rule list while `rule` is still being read.
            rule = candidate;
            break;
        }
    }
    const auto without = [&](const core::AppRule& from) {
        auto rest = from;
        std::erase(rest.bundleIdentifiers, id);
        return rest;
    };
    const auto single = [&](bool disabled) {
        core::AppRule added;
        added.bundleIdentifiers = {id};
        added.disabled = disabled;
        return added;
    };

    if (c_.rules.resolvePolicies(id).disabled) {
        if (!rule) {
            // No user rule names the application, so something else switched it off. There is
            // nothing to remove, and an explicit "enabled" rule is added instead.
            c_.rules.addOrUpdateRule(single(false), save);
        } else if (rule->bundleIdentifiers.size() == 1 && !rule->hasSettingsBesidesDisabled()) {
            // A rule that does nothing but disable this one application has no purpose once it is
            // enabled, so it is dropped. One with further settings is kept and only changes its
            // disabled flag.
            c_.rules.removeRule(rule->id(), save);
        } else if (rule->bundleIdentifiers.size() == 1) {
            c_.rules.addOrUpdateRule(rule->with({id}, false), save);
        } else {
            c_.rules.removeRule(rule->id(), save);
            c_.rules.addOrUpdateRule(without(*rule), save);
        }
        // A built-in rule, or a later user rule with a pattern, may still switch the
        // application off: the application's own rule then moves last and says "enabled", so
        // the click never seems to do nothing.
        if (c_.rules.resolvePolicies(id).disabled) {
            // Searched afresh, since the branches above may have added, changed or removed the
            // rule. Only a rule that lists this application alone qualifies, so a shared rule is
            // not moved.
            std::optional<core::AppRule> own;
            for (const auto& candidate : c_.rules.userRules()) {
                if (candidate.bundleIdentifiers == std::vector<std::string>{id}) own = candidate;
            }
            if (own) c_.rules.removeRule(id, save);
            c_.rules.addOrUpdateRule(own ? own->with({id}, false) : single(false), save);
        }
    } else {
        if (!rule) {
            c_.rules.addOrUpdateRule(single(true), save);
        } else if (rule->bundleIdentifiers == std::vector<std::string>{id}) {
            c_.rules.addOrUpdateRule(rule->with({id}, true), save);
        } else {
            c_.rules.removeRule(rule->id(), save);
            c_.rules.addOrUpdateRule(without(*rule), save);
            c_.rules.addOrUpdateRule(single(true), save);
        }
    }
    c_.hub.enabledStateChanged.post(std::nullopt);
}

void StatusMenu::pauseFor(double seconds) {
    core::AppPause::pause(seconds, c_.settings, c_.clock->now());
    // Called directly so that the timer and the icon are up to date on return. A later pass posted
    // by the settings subscription finds the same end and leaves the timer alone.
    syncPause();
}

void StatusMenu::pauseUntilTomorrow() {
    // Read once, so that midnight and the distance to it are measured from the same moment. At
    // 22:30 on an ordinary day the pause lasts 5400 seconds.
    const auto now = c_.clock->now();
    pauseFor(std::chrono::duration<double>(startOfNextDay(now) - now).count());
}

void StatusMenu::resumeFromPause() {
    core::AppPause::resume(c_.settings);
    syncPause();
}

// Brings the timer and the icon in line with the stored pause end and may be called at any time,
// also repeatedly. An end of 0 means that no pause is stored, so there is nothing to clear in the
// settings.
void StatusMenu::syncPause() {
    const double end = c_.settings.get(K::pauseUntilTimestamp());
    if (end > nowSeconds()) {
        // The timer is armed again only when the end has changed; otherwise each opening of the
        // menu would restart it.
        if (!scheduledPauseEnd_ || *scheduledPauseEnd_ != end) schedulePauseTask(end);
    } else {
        pauseTask_.reset();
        scheduledPauseEnd_.reset();
        // A pause that ran out while no timer could fire (the machine slept) ends here.
        if (end != 0) core::AppPause::resume(c_.settings);
    }
    notifyIcon();
}

void StatusMenu::schedulePauseTask(double end) {
    scheduledPauseEnd_ = end;
    // The wait is at least 0.1 seconds, and the milliseconds below are rounded up so that the
    // timer does not fire just short of the end: 1.2004 seconds become 1201 ms, 0.02 seconds
    // become 100 ms.
    const double wait = std::max(end - nowSeconds(), 0.1);
    std::weak_ptr<bool> alive = alive_;
    pauseTask_ = c_.clock->schedule(std::chrono::milliseconds(static_cast<long long>(std::ceil(wait * 1000))),
                                     core::Clock::Duration{0}, false, [this, alive] {
                                         if (!alive.lock()) return;
                                         // The handle goes after the callback returns.
                                         core::MainQueue::post([this, alive] {
                                             // Checked a second time, since the menu may have been
                                             // destroyed between the timer firing and this task
                                             // running.
                                             if (!alive.lock()) return;
                                             pauseTask_.reset();
                                             // Forgetting the end lets the syncPause() below arm a
                                             // new timer if the pause is still running, for
                                             // instance because it was extended or the clock was
                                             // set back.
                                             scheduledPauseEnd_.reset();
                                             if (!core::AppPause::isActive(c_.settings, c_.clock->now())) {
                                                 core::AppPause::resume(c_.settings);
                                             }
                                             syncPause();
                                         });
                                     });
}

void StatusMenu::handleStateChanged(std::optional<bool>) { notifyIcon(); }

void StatusMenu::handleMenuBarVisibilityChanged(std::optional<bool> visible) {
    // A post without a value means "read the setting again". The result is kept in iconVisible_,
    // which iconState() uses instead of the setting.
    iconVisible_ = visible.value_or(c_.settings.get(AppSettingKeys::showMenuBarIcon()));
    notifyIcon();
}

}  // namespace app
