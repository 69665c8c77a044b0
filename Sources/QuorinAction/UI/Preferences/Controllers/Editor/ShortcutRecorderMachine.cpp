/*
 * Turns key events into one accepted combination and hands it to the owner after a short delay.
 * `open` clears the previous recording and takes the suspension, `keyDown` sorts each key into
 * cancel, clear, refusal or combination, and a timer then calls the save effect. The effects do
 * not close the machine themselves: the owner calls `close`, which drops the timer and releases
 * the suspension.
 */
#include "QuorinAction/UI/Preferences/Controllers/Editor/ShortcutRecorderMachine.hpp"

#include "Core/System/Localization.hpp"

namespace app {

namespace {

// Shift is left out on purpose of the test: Shift+K is refused, while Ctrl+Shift+K passes.
constexpr std::uint32_t chordModifiers = Shortcut::control | Shortcut::alt | Shortcut::super;

}  // namespace

ShortcutRecorderMachine::ShortcutRecorderMachine(std::shared_ptr<core::Clock> clock, Effects effects,
                                                 HotkeySuspender suspendHotkeys)
    : clock_(std::move(clock)), effects_(std::move(effects)), suspendHotkeys_(std::move(suspendHotkeys)) {}

ShortcutRecorderMachine::~ShortcutRecorderMachine() { close(); }

std::string ShortcutRecorderMachine::refusalMessage() { return core::L("Include Ctrl, Alt, or Super"); }

std::string ShortcutRecorderMachine::hint() { return core::L("Esc to cancel  •  Backspace to clear"); }

// The upper bound is exclusive: 0xffbe + 20 is 0xffd2, so the last keysym accepted is 0xffd1, F20.
bool ShortcutRecorderMachine::isFunctionKey(std::uint32_t keysym) { return keysym >= f1Keysym && keysym < f1Keysym + 20; }

std::string ShortcutRecorderMachine::keyCapText(const Shortcut& shortcut) {
    return Shortcut{shortcut.keysym, 0}.text();
}

std::string ShortcutRecorderMachine::title() const {
    return successFlash_ ? core::L("Saved!") : core::L("Press Shortcut");
}

void ShortcutRecorderMachine::open() {
    dropPendingSave();
    activeModifiers_ = 0;
    recorded_.reset();
    errorMessage_.reset();
    successFlash_ = false;
    // Opening again while already open keeps the suspension held rather than asking for a second
    // one.
    if (!suspension_ && suspendHotkeys_) suspension_ = suspendHotkeys_();
    open_ = true;
    notify();
}

// Also run by the destructor, so a machine destroyed while open still resumes the hotkeys. It
// signals no change; the owner does that.
void ShortcutRecorderMachine::close() {
    dropPendingSave();
    suspension_.reset();
    open_ = false;
}

void ShortcutRecorderMachine::modifiersChanged(std::uint32_t modifiers) {
    // Other mask bits, such as Caps Lock, are dropped before comparing, so they cause no redraw.
    const auto held = modifiers & Shortcut::allModifiers;
    if (held == activeModifiers_) return;
    activeModifiers_ = held;
    notify();
}

void ShortcutRecorderMachine::keyDown(std::uint32_t keysym, std::uint32_t modifiers) {
    if (!open_) return;
    modifiers &= Shortcut::allModifiers;
    // Escape cancels whatever modifiers are held, while Backspace and Delete clear only when bare:
    // Ctrl+Backspace goes on to be tried as a combination.
    if (keysym == escapeKeysym) {
        dropPendingSave();
        if (effects_.cancel) effects_.cancel();
        return;
    }
    if ((keysym == backspaceKeysym || keysym == deleteKeysym) && modifiers == 0) {
        dropPendingSave();
        if (effects_.clear) effects_.clear();
        return;
    }
    if (!(modifiers & chordModifiers) && !isFunctionKey(keysym)) {
        errorMessage_ = refusalMessage();
        notify();
        return;
    }
    // Only what the shortcuts can store and grab counts as a combination.
    const Shortcut combination{keysym, modifiers};
    // The combination must survive being written as text and parsed back unchanged; otherwise the
    // key is ignored and the state shown stays as it was.
    if (Shortcut::parse(combination.text()) != combination) return;
    recorded_ = combination;
    errorMessage_.reset();
    successFlash_ = true;
    // Each accepted combination restarts the delay: Ctrl+K at 0 ms and Ctrl+J at 100 ms give one
    // save, of Ctrl+J, at about 350 ms.
    dropPendingSave();
    pendingSave_ = clock_->schedule(saveDelay, {}, false,
                                    [this, alive = std::weak_ptr<bool>(alive_), combination] {
                                        // The weak reference keeps a callback that outlives the
                                        // machine from touching its members.
                                        if (!alive.lock()) return;
                                        // The handle is this timer's: let it go before saving.
                                        auto fired = std::move(pendingSave_);
                                        if (effects_.save) effects_.save(combination);
                                    });
    notify();
}

void ShortcutRecorderMachine::dropPendingSave() { pendingSave_.reset(); }

}  // namespace app
