#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Core/Settings/SettingsStore.hpp"
#include "QuorinAction/Hotkeys/Shortcut.hpp"

namespace app {

/// The window system's side of global shortcuts: exclusive grabs of a key combination, and its
/// presses and releases.
class ShortcutGrabbing {
public:
    enum class GrabResult {
        grabbed,
        taken,       // another program holds the combination
        unknownKey,  // no key of this keyboard makes the keysym
        failed,
    };
    /// `pressed` false is the release. Called on the main thread; a server-repeated press of a
    /// held key is not passed on.
    using Handler = std::function<void(const Shortcut& shortcut, bool pressed)>;

    virtual ~ShortcutGrabbing() = default;
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;
    virtual GrabResult grab(const Shortcut& shortcut) = 0;
    virtual void ungrab(const Shortcut& shortcut) = 0;
};

/// Named global shortcuts ("togglePopup", "paletteRow1", ...): each name has a default, the
/// user's binding stored in the settings under "Hotkey_" + name (a text such as "Ctrl+Alt+C";
/// an empty text or false means none), key-down and key-up handlers, and is enabled or not. A
/// shortcut is grabbed while some enabled name with a handler uses it. Main thread.
class GlobalShortcuts {
public:
    using Handler = std::function<void()>;
    /// What became of a name's shortcut.
    enum class Status { active, inactive, taken, unknownKey, failed };

    GlobalShortcuts(core::SettingsStore& settings, std::shared_ptr<ShortcutGrabbing> grabber);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    /// Starts receiving keys; false when the window system refused.
    bool start();
    void stop();

    /// Declares a name with its default; the name starts enabled.
    void declare(const std::string& name, std::optional<Shortcut> defaultShortcut);
    void onKeyDown(const std::string& name, Handler handler);
    void onKeyUp(const std::string& name, Handler handler);

    /// The stored binding, else the default.
    std::optional<Shortcut> shortcut(const std::string& name) const;
    /// Stores a binding (none stores "no shortcut") and grabs it when the name is enabled.
    Status setShortcut(const std::string& name, std::optional<Shortcut> shortcut);
    Status setEnabled(const std::string& name, bool enabled);
    Status status(const std::string& name) const;

    /// While one lives, no shortcut is grabbed, so every combination reaches the focused
    /// window (a recorder can take one already bound here); the grabs come back when the last
    /// one goes. Harmless after the shortcuts are gone.
    class Suspension final {
    public:
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;
        ~Suspension();

    private:
        friend class GlobalShortcuts;
        Suspension(GlobalShortcuts& owner, std::weak_ptr<bool> alive) : owner_(owner), alive_(std::move(alive)) {}
        GlobalShortcuts& owner_;
        std::weak_ptr<bool> alive_;
    };
    [[nodiscard]] std::unique_ptr<Suspension> suspend();
    bool isSuspended() const { return suspensions_ > 0; }

    /// Told when a combination cannot be grabbed because another program holds it.
    std::function<void(const std::string& name, const Shortcut& shortcut)> onConflict;

private:
    struct Entry {
        std::optional<Shortcut> defaultShortcut;
        Handler keyDown;
        Handler keyUp;
        bool enabled = true;
        std::optional<Shortcut> grabbed;  // what this name holds now
        Status status = Status::inactive;
    };

    Status refresh(const std::string& name);
    void release(Entry& entry);
    void dispatch(const Shortcut& shortcut, bool pressed);
    void resume();

    core::SettingsStore& settings_;
    std::shared_ptr<ShortcutGrabbing> grabber_;
    std::map<std::string, Entry> entries_;
    std::map<Shortcut, int> grabCounts_;
    bool started_ = false;
    int suspensions_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
