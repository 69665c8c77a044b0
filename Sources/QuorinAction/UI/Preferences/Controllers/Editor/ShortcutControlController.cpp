/*
 * Connects a shortcut's storage with the recorder that captures a new one. The recorder's save,
 * clear and cancel effects come back into this class, which stores the value, tells the host,
 * closes the recorder and signals a redraw. Whether `name_` is set decides the storage: the global
 * hotkeys under that name, or the host's binding. The hotkeys are looked up through a function at
 * each use, since they may appear after the control does.
 */
#include "QuorinAction/UI/Preferences/Controllers/Editor/ShortcutControlController.hpp"

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/EditorText.hpp"

namespace app {

// The delegated constructor runs while `name_` is still unset and reads the empty binding, so the
// stored shortcut has to be read again once the name is in place.
ShortcutControlController::ShortcutControlController(std::string name, HotkeysSource hotkeys,
                                                     std::shared_ptr<core::Clock> clock, OnChange onChange)
    : ShortcutControlController(Binding{}, std::move(hotkeys), std::move(clock), std::move(onChange)) {
    name_ = std::move(name);
    currentShortcut_ = storedShortcut();
}

ShortcutControlController::ShortcutControlController(Binding binding, HotkeysSource hotkeys,
                                                     std::shared_ptr<core::Clock> clock, OnChange onChange)
    : binding_(std::move(binding)),
      hotkeys_(std::move(hotkeys)),
      onChange_(std::move(onChange)),
      recorder_(std::move(clock),
                {.save = [this](const Shortcut& shortcut) { save(shortcut); },
                 .clear = [this] { clearShortcut(); },
                 .cancel = [this] { dismissPopover(); }},
                [this]() -> std::shared_ptr<void> {
                    // Runs when the recorder opens, not at construction. Without live hotkeys it
                    // returns null and recording goes ahead with nothing suspended.
                    auto* live = hotkeys_ ? hotkeys_() : nullptr;
                    return live ? std::shared_ptr<void>(live->suspend()) : nullptr;
                }) {
    currentShortcut_ = storedShortcut();
}

std::optional<Shortcut> ShortcutControlController::storedShortcut() const {
    // A named control never falls back to the binding: without live hotkeys it reads as having no
    // shortcut.
    if (name_) {
        auto* hotkeys = hotkeys_ ? hotkeys_() : nullptr;
        return hotkeys ? hotkeys->shortcut(*name_) : std::nullopt;
    }
    return binding_.get ? binding_.get() : std::nullopt;
}

std::optional<Shortcut> ShortcutControlController::effectiveShortcut() const {
    // After a clear the cached value is none, so this reads the store again.
    return currentShortcut_ ? currentShortcut_ : storedShortcut();
}

std::string ShortcutControlController::buttonText() const {
    const auto shortcut = effectiveShortcut();
    return shortcut ? shortcut->text() : core::L("Record Shortcut");
}

// A control bound to a host value can record even without global hotkeys, as it needs them only
// for suspension.
bool ShortcutControlController::isAvailable() const { return !name_ || (hotkeys_ && hotkeys_()); }

void ShortcutControlController::appear() {
    currentShortcut_ = storedShortcut();
    notify();
}

void ShortcutControlController::openPopover() {
    if (!isAvailable()) return;
    recorder_.open();
    notify();
}

void ShortcutControlController::dismissPopover() {
    // Makes a repeated dismissal harmless: once the recorder is closed, no further redraw is
    // signalled.
    if (!recorder_.isOpen()) return;
    recorder_.close();
    notify();
}

void ShortcutControlController::clearShortcut() {
    store(std::nullopt);
    if (onChange_) onChange_(std::nullopt);
    // Closing the recorder sends no change of its own, so the `notify` below is what redraws the
    // control.
    recorder_.close();
    problem_.reset();
    notify();
}

void ShortcutControlController::save(const Shortcut& shortcut) {
    store(shortcut);
    if (onChange_) onChange_(shortcut);
    // The grabs come back as the popover closes; only then does the server answer for this one.
    recorder_.close();
    // An earlier problem is dropped first, so a control bound to a host value, which has no hotkey
    // status to ask for, ends with none.
    problem_.reset();
    if (name_) {
        if (auto* hotkeys = hotkeys_ ? hotkeys_() : nullptr) problem_ = problemMessage(hotkeys->status(*name_), shortcut);
    }
    notify();
}

void ShortcutControlController::store(const std::optional<Shortcut>& shortcut) {
    if (name_) {
        if (auto* hotkeys = hotkeys_ ? hotkeys_() : nullptr) hotkeys->setShortcut(*name_, shortcut);
    } else if (binding_.set) {
        binding_.set(shortcut);
    }
    currentShortcut_ = shortcut;
}

std::optional<std::string> ShortcutControlController::problemMessage(GlobalShortcuts::Status status,
                                                                     const Shortcut& shortcut) {
    // `inactive` gives no message, just like `active`; the return after the switch covers a value
    // outside the enumerators.
    switch (status) {
        case GlobalShortcuts::Status::active:
        case GlobalShortcuts::Status::inactive:
            return std::nullopt;
        case GlobalShortcuts::Status::taken:
            return localizedWith("Another program already uses %@.", shortcut.text());
        case GlobalShortcuts::Status::unknownKey:
            return localizedWith("No key of this keyboard makes %@.", shortcut.text());
        case GlobalShortcuts::Status::failed:
            return localizedWith("%@ could not be registered as a hotkey.", shortcut.text());
    }
    return std::nullopt;
}

}  // namespace app
