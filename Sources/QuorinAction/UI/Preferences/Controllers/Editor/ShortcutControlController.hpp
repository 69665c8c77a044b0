#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Core/System/Clock.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Editor/ShortcutRecorderMachine.hpp"

namespace app {

/// The hotkey control of the Settings window: the shortcut its button shows, and the recording
/// popover it opens, bound either to a named global hotkey or to a value its host keeps. After
/// a save it tells when the X server would not give the combination (another program holds
/// it). Main thread; `changed` tells the view to redraw.
class ShortcutControlController final {
public:
    /// The global hotkeys, once the session's input has set them up (none before).
    using HotkeysSource = std::function<GlobalShortcuts*()>;
    struct Binding {
        std::function<std::optional<Shortcut>()> get;
        std::function<void(const std::optional<Shortcut>&)> set;
    };
    using OnChange = std::function<void(const std::optional<Shortcut>&)>;

    /// Bound to the named hotkey ("togglePopup", "actionHotkey." + an action id).
    ShortcutControlController(std::string name, HotkeysSource hotkeys, std::shared_ptr<core::Clock> clock,
                              OnChange onChange = {});
    /// Bound to the host's value; the hotkeys are still suspended while recording.
    ShortcutControlController(Binding binding, HotkeysSource hotkeys, std::shared_ptr<core::Clock> clock,
                              OnChange onChange = {});
    ShortcutControlController(const ShortcutControlController&) = delete;
    ShortcutControlController& operator=(const ShortcutControlController&) = delete;

    const core::Subject<std::monostate>& changed() const { return changed_; }
    const std::optional<std::string>& name() const { return name_; }
    /// The shortcut last read or written here, else the stored one.
    std::optional<Shortcut> effectiveShortcut() const;
    /// "Record Shortcut", or the shortcut's text ("Ctrl+Shift+K").
    std::string buttonText() const;
    /// False for a named hotkey while the session has no global hotkeys.
    bool isAvailable() const;
    bool isPopoverOpen() const { return recorder_.isOpen(); }
    /// Why the last saved combination does not work as a hotkey; none when it does.
    const std::optional<std::string>& problem() const { return problem_; }
    ShortcutRecorderMachine& recorder() { return recorder_; }

    /// The control came on screen: reads the stored value afresh.
    void appear();
    void openPopover();
    /// The popover went without a choice (a click outside, the window or page going).
    void dismissPopover();
    /// Stores none.
    void clearShortcut();

    /// The message for a hotkey that could not be grabbed; none for one that works.
    static std::optional<std::string> problemMessage(GlobalShortcuts::Status status, const Shortcut& shortcut);

private:
    void save(const Shortcut& shortcut);
    void store(const std::optional<Shortcut>& shortcut);
    std::optional<Shortcut> storedShortcut() const;
    void notify() { changed_.send({}); }

    std::optional<std::string> name_;
    Binding binding_;
    HotkeysSource hotkeys_;
    OnChange onChange_;
    std::optional<Shortcut> currentShortcut_;
    std::optional<std::string> problem_;
    ShortcutRecorderMachine recorder_;
    core::Subject<std::monostate> changed_;
};

}  // namespace app
