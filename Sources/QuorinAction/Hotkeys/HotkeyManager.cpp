/*
 * Turns global key presses into popup openings and action runs. setup connects the popup toggle,
 * the palette rows and one shortcut per bindable action. A press is first checked against the
 * pause, the exclusions and the application's policy, then needs text: from the selection monitor,
 * or failing that from the clipboard for the popup and from a fresh read for an action. Slow reads
 * run on the background collaborator and their results return to the main queue. Deferred
 * callbacks hold a weak token and check it before using the manager, which may have gone by then.
 */
#include "QuorinAction/Hotkeys/HotkeyManager.hpp"

#include <algorithm>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "Core/Rules/RuleEngine.hpp"
#include "Core/Selection/AppFilter.hpp"
#include "Core/Settings/AppPause.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Workers.hpp"

namespace app {

namespace {

const std::string popupHotkeyName = "togglePopup";
// Keeps action names apart from the popup's own: the action "x.y" is declared as
// "actionHotkey.x.y".
const std::string actionHotkeyPrefix = "actionHotkey.";

bool isUsableText(const std::string& text) { return SelectionMonitor::isUsableText(text); }

}  // namespace

HotkeyManager::HotkeyManager(Collaborators collaborators)
    : settings_(collaborators.settings),
      shortcuts_(collaborators.shortcuts),
      collaborators_(std::move(collaborators)),
      paletteRows_(shortcuts_) {
    if (!collaborators_.frontmostApp) {
        collaborators_.frontmostApp = [] { return std::optional<gleaner::RunningApplication>(); };
    }
    if (!collaborators_.mouseLocation) collaborators_.mouseLocation = [] { return core::Point{}; };
    if (!collaborators_.background) {
        // The lambda owns the workers through a shared pointer, so they live as long as some copy
        // of this function.
        collaborators_.background = [workers = std::make_shared<core::Workers>("Hotkeys")](std::function<void()> job) {
            workers->start("Hotkey read", std::move(job));
        };
    }
}

HotkeyManager::~HotkeyManager() = default;

void HotkeyManager::setup(std::weak_ptr<PopupControlling> popupController,
                          std::weak_ptr<core::SelectionMonitoring> selectionMonitor) {
    core::MainQueue::assertMainThread("HotkeyManager");
    // Both are held weakly and locked anew at each use, so a popup or monitor that has gone turns
    // a key press into a no-op or a fallback.
    popupController_ = std::move(popupController);
    selectionMonitor_ = std::move(selectionMonitor);
    std::weak_ptr<bool> alive = alive_;
    paletteRows_.install([this, alive](int row) {
        if (!alive.lock()) return false;
        const auto popup = popupController_.lock();
        return popup ? popup->runPaletteRow(row) : false;
    });
    shortcuts_.declare(popupHotkeyName, defaultPopupShortcut());
    shortcuts_.onKeyDown(popupHotkeyName, [this, alive] {
        if (alive.lock()) handleTogglePopup(collaborators_.frontmostApp());
    });
    if (collaborators_.actions) {
        actionsSubscription_ = collaborators_.actions->subscribe([this, alive](const core::ActionList& actions) {
            if (!alive.lock()) return;
            // The list is copied into a main queue job, since registering touches the shortcuts,
            // which belong to the main thread. The token is checked again there because the
            // manager may go between posting and running.
            core::MainQueue::post([this, alive, actions] {
                if (alive.lock()) registerActionHotkeys(actions);
            });
        });
        // Registers the list as it stands now, without waiting for a change.
        registerActionHotkeys(collaborators_.actions->get());
    }
}

// May be called with each new list: after [a, b], the list [b, c] declares c alone. Names are not
// withdrawn when an action disappears; its key then finds no action in handleActionHotkey and does
// nothing.
void HotkeyManager::registerActionHotkeys(const core::ActionList& actions) {
    std::weak_ptr<bool> alive = alive_;
    for (const auto& action : actions) {
        if (!action || !core::ActionIdentity::isBindable(*action)) continue;
        const auto id = action->id();
        if (!registeredHotkeyIDs_.insert(id).second) continue;
        const auto name = actionHotkeyPrefix + id;
        shortcuts_.declare(name, std::nullopt);
        // The handler captures the id, not the action, so a press runs whatever action carries
        // that id at that moment. It acts on key up, unlike the popup toggle.
        shortcuts_.onKeyUp(name, [this, alive, id] {
            if (alive.lock()) handleActionHotkey(id);
        });
    }
}

void HotkeyManager::handleTogglePopup(const std::optional<gleaner::RunningApplication>& frontmostApp) {
    // A visible popup is switched in place, with no new selection read: search mode toggles, any
    // other mode enters search.
    if (const auto popup = popupController_.lock(); popup && popup->isVisible()) {
        if (popup->mode() == PopupMode::search) {
            popup->toggleMode();
        } else {
            popup->enterSearch();
        }
        return;
    }
    const auto trigger = resolveSynchronousTrigger(frontmostApp);
    if (!trigger) {
        // No trigger can mean a refusal or merely no text, and only the latter may fall back to
        // the clipboard. A positive answer also guarantees that the application has a value to
        // dereference.
        if (triggerAllowed(frontmostApp)) showClipboardFallback(*frontmostApp);
        return;
    }
    if (const auto popup = popupController_.lock()) {
        popup->show(trigger->context, trigger->pasteAvailable, PopupMode::search);
    }
}

// Works in three steps: the main thread collects the policy, paste probe and mouse position, the
// background reads the clipboard, and the main thread shows the popup. The mouse position is thus
// the one at the key press, even if the clipboard answers late.
void HotkeyManager::showClipboardFallback(const gleaner::RunningApplication& frontmost) {
    if (!collaborators_.clipboardText) return;
    const auto popup = popupController_.lock();
    if (!popup) return;
    const auto policy = policyFor(frontmost.bundleIdentifier.value_or(""));
    const auto probe = popup->preparePasteProbe(frontmost, policy);
    const auto mouse = collaborators_.mouseLocation();
    std::weak_ptr<bool> alive = alive_;
    // The clipboard's owner answers at its own pace: never on the main thread.
    collaborators_.background([this, alive, reader = collaborators_.clipboardText, probe, frontmost, policy, mouse] {
        const auto clipboard = reader->plainText();
        // Only read, never offered when marked secret.
        std::string text = clipboard && !clipboard->isConcealed ? clipboard->text : std::string();
        // Unusable text becomes empty instead of ending the job, because the popup can still open
        // with actions that need no text.
        if (!isUsableText(text)) text.clear();
        // The probe's answer is collected here as well, so the main thread does not wait for it.
        const std::optional<bool> canPaste = probe ? probe->get() : std::nullopt;
        core::MainQueue::post([this, alive, text, canPaste, frontmost, policy, mouse] {
            if (!alive.lock()) return;
            const auto controller = popupController_.lock();
            if (!controller) return;
            Trigger trigger;
            trigger.context.text = text;
            core::setSource(trigger.context, frontmost);
            trigger.context.cursorPosition = mouse;
            trigger.context.timestamp = std::chrono::system_clock::now();
            trigger.context.appPolicy = policy;
            trigger.pasteAvailable = canPaste;
            // Without text the popup is worth opening only if the catalogue offers more than
            // pasting. A catalogue of just "builtin.paste" gives the toast, as does an empty one,
            // for which all_of is true; one further action opens the popup.
            if (text.empty()) {
                core::ActionContext context;
                context.selection = trigger.context;
                const auto catalogue = controller->searchCatalog(context);
                const bool onlyPaste = std::all_of(catalogue.begin(), catalogue.end(), [](const core::ActionPtr& action) {
                    return !action || action->id() == "builtin.paste";
                });
                if (onlyPaste) {
                    controller->showToast(core::StatusFeedback{core::L("No text selected or on clipboard"),
                                                          core::StatusFeedback::Style::info, "doc.on.clipboard"},
                                     mouse);
                    return;
                }
            }
            controller->show(trigger.context, trigger.pasteAvailable, PopupMode::search);
        });
    });
}

// A true result promises that both the application and its bundle identifier are present; callers
// dereference them on that basis.
bool HotkeyManager::triggerAllowed(const std::optional<gleaner::RunningApplication>& frontmost) {
    if (core::AppPause::isActive(settings_, std::chrono::system_clock::now())) return false;
    if (!frontmost || !frontmost->bundleIdentifier) return false;
    const auto& id = *frontmost->bundleIdentifier;
    if (core::AppFilter::isExcluded(id)) return false;
    return !policyFor(id).disabled;
}

std::optional<HotkeyManager::Trigger> HotkeyManager::resolveSynchronousTrigger(
    const std::optional<gleaner::RunningApplication>& frontmostApp) {
    if (!triggerAllowed(frontmostApp)) return std::nullopt;
    const auto monitor = selectionMonitor_.lock();
    if (!monitor) return std::nullopt;
    // Asks for what the monitor can give at once, as this runs on the main thread inside the key
    // handler.
    const auto remembered = monitor->synchronousSelection(frontmostApp->bundleIdentifier);
    if (!remembered || !isUsableText(remembered->context.text)) return std::nullopt;
    return triggerFrom(*remembered);
}

// The remembered text may be older than the key press, so the cursor position is taken afresh to
// place the popup where the mouse is now. The flavors are not carried along.
HotkeyManager::Trigger HotkeyManager::triggerFrom(const core::RememberedSelection& remembered) const {
    Trigger trigger{remembered.context, remembered.canPaste};
    trigger.context.cursorPosition = collaborators_.mouseLocation();
    trigger.context.flavors.clear();
    return trigger;
}

void HotkeyManager::handleActionHotkey(const std::string& id) {
    const auto popup = popupController_.lock();
    if (!popup || !collaborators_.actions) return;
    core::ActionPtr action;
    for (const auto& candidate : collaborators_.actions->get()) {
        if (candidate && candidate->id() == id) {
            action = candidate;
            break;
        }
    }
    // Checked again because the action now under this id may differ from the one that was
    // registered.
    if (!action || !core::ActionIdentity::isBindable(*action)) return;
    // A gated action is not run from its hotkey.
    if (dynamic_cast<const core::GatedExtensionAction*>(action.get())) return;
    // An open popup already has a context, so the action runs on that and the trigger checks are
    // skipped. If it has none, control goes on to the selection reads below.
    if (popup->isVisible()) {
        if (const auto context = popup->currentActionContext()) {
            popup->runBoundAction(action, *context, std::nullopt);
            return;
        }
    }
    const auto frontmost = collaborators_.frontmostApp();
    if (!triggerAllowed(frontmost)) return;
    const auto bundleIdentifier = frontmost->bundleIdentifier;
    std::weak_ptr<bool> alive = alive_;
    // The common end of both reads, called on the main thread. It holds the action itself, so a
    // list change during the read does not alter what runs.
    auto run = [this, alive, action](const Trigger& trigger) {
        if (!alive.lock()) return;
        if (const auto controller = popupController_.lock()) {
            core::ActionContext context;
            context.selection = trigger.context;
            controller->runBoundAction(action, context, trigger.pasteAvailable);
        }
    };
    // A fresh read when the monitor has nothing usable for the application.
    auto readAfresh = [this, alive, frontmost = *frontmost, run] {
        if (!alive.lock()) return;
        const auto policy = policyFor(frontmost.bundleIdentifier.value_or(""));
        const auto identity = gleaner::makeAppIdentity(frontmost);
        std::optional<PopupControlling::PasteProbe> probe;
        if (const auto controller = popupController_.lock()) probe = controller->preparePasteProbe(frontmost, policy);
        if (!collaborators_.reader) return;
        SelectionMonitor::ReadRequest request{identity, policy, core::CursorClass::unknown, false, true, false, {}};
        const auto mouse = collaborators_.mouseLocation();
        // The job works on captured copies and leaves the manager's members alone; just the final
        // run, back on the main queue, uses them after checking the token.
        collaborators_.background([alive, reader = collaborators_.reader, request, probe, frontmost, policy, mouse, run] {
            const auto details = reader(request);
            const std::optional<bool> canPaste = probe ? probe->get() : std::nullopt;
            // Ends silently: with no usable text the action does not run, and unlike the popup
            // toggle there is no clipboard fallback.
            if (!details.result || !isUsableText(details.result->text)) return;
            Trigger trigger;
            trigger.context.text = details.result->text;
            core::setSource(trigger.context, frontmost);
            trigger.context.cursorPosition = mouse;
            trigger.context.selectionBounds = details.result->bounds;
            trigger.context.timestamp = std::chrono::system_clock::now();
            trigger.context.appPolicy = policy;
            trigger.pasteAvailable = canPaste;
            core::MainQueue::post([run, trigger] { run(trigger); });
        });
    };
    const auto monitor = selectionMonitor_.lock();
    if (!monitor) return readAfresh();
    // The lookup may take time, so it runs in the background, and the captured shared pointer
    // keeps the monitor alive until it is done.
    collaborators_.background([this, alive, monitor, bundleIdentifier, run, readAfresh] {
        const auto remembered = monitor->currentSelection(bundleIdentifier);
        core::MainQueue::post([this, alive, remembered, run, readAfresh] {
            // Must precede both branches, since triggerFrom reads the manager's members.
            if (!alive.lock()) return;
            if (remembered && isUsableText(remembered->context.text)) return run(triggerFrom(*remembered));
            readAfresh();
        });
    });
}

// A supplied resolver replaces the shared rule engine entirely. Callers pass an empty identifier
// for an application that has none.
core::AppPolicyContext HotkeyManager::policyFor(const std::string& bundleIdentifier) const {
    if (collaborators_.policyResolver) return collaborators_.policyResolver(bundleIdentifier);
    return core::RuleEngine::shared().resolvePolicies(bundleIdentifier);
}

}  // namespace app
