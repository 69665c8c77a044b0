#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Core/System/Clock.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/Hotkeys/Shortcut.hpp"

namespace app {

/// The recording popover's logic: key events (X11 keysyms and modifier masks) in, the state it
/// shows and the save, clear and cancel it asks for out. A combination needs Ctrl, Alt or
/// Super, or is F1 to F20 alone; an accepted one is saved 0.25 s later, unless a later one
/// replaces it or the popover closes first. While it is open the application's global hotkeys
/// are suspended (through `suspendHotkeys`), so a combination bound to one reaches it; they are
/// resumed however it closes. Reusable: `open` starts afresh. Main thread.
class ShortcutRecorderMachine final {
public:
    struct Effects {
        std::function<void(const Shortcut&)> save;
        std::function<void()> clear;
        std::function<void()> cancel;
    };
    /// Returns what keeps the hotkeys suspended while it lives; none: nothing to suspend.
    using HotkeySuspender = std::function<std::shared_ptr<void>()>;

    static constexpr std::chrono::milliseconds saveDelay{250};
    static constexpr std::uint32_t escapeKeysym = 0xff1b;
    static constexpr std::uint32_t backspaceKeysym = 0xff08;
    static constexpr std::uint32_t deleteKeysym = 0xffff;
    static constexpr std::uint32_t f1Keysym = 0xffbe;

    ShortcutRecorderMachine(std::shared_ptr<core::Clock> clock, Effects effects, HotkeySuspender suspendHotkeys = {});
    ~ShortcutRecorderMachine();
    ShortcutRecorderMachine(const ShortcutRecorderMachine&) = delete;
    ShortcutRecorderMachine& operator=(const ShortcutRecorderMachine&) = delete;

    /// The refusal of a key without Ctrl, Alt or Super.
    static std::string refusalMessage();
    /// The hint under the keys while nothing is refused.
    static std::string hint();
    /// Whether the keysym is one of F1 to F20, which need no modifier.
    static bool isFunctionKey(std::uint32_t keysym);
    /// The recorded key's cap: the combination's text without its modifiers ("K", "F5").
    static std::string keyCapText(const Shortcut& shortcut);

    const core::Subject<std::monostate>& changed() const { return changed_; }
    bool isOpen() const { return open_; }
    /// The modifiers held now, Shift, Ctrl, Alt and Super only.
    std::uint32_t activeModifiers() const { return activeModifiers_; }
    const std::optional<Shortcut>& recordedShortcut() const { return recorded_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    /// True once a combination was accepted: the title reads "Saved!".
    bool isSuccessFlash() const { return successFlash_; }
    bool hasPendingSave() const { return pendingSave_ != nullptr; }
    std::string title() const;

    /// Starts a fresh recording and suspends the hotkeys.
    void open();
    /// Drops a pending save and resumes the hotkeys; the owner calls it however the popover
    /// goes (also after the effects above).
    void close();

    void modifiersChanged(std::uint32_t modifiers);
    void keyDown(std::uint32_t keysym, std::uint32_t modifiers);

private:
    void dropPendingSave();
    void notify() { changed_.send({}); }

    std::shared_ptr<core::Clock> clock_;
    Effects effects_;
    HotkeySuspender suspendHotkeys_;
    std::shared_ptr<void> suspension_;
    bool open_ = false;
    std::uint32_t activeModifiers_ = 0;
    std::optional<Shortcut> recorded_;
    std::optional<std::string> errorMessage_;
    bool successFlash_ = false;
    std::unique_ptr<core::TimerHandle> pendingSave_;
    core::Subject<std::monostate> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
