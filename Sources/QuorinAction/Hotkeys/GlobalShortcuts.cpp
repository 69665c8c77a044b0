/*
 * Keeps the window system's key grabs in step with a table of named shortcuts. Nearly every change
 * to a name, its binding or its handlers ends in refresh, which compares what the name should hold
 * with what it holds and grabs or releases accordingly. Grabs are counted per combination, so
 * names can share one. Key events come back through the grabber's callback into dispatch, which
 * runs the handlers of the names holding that combination. Nothing is grabbed before start or
 * while a suspension lives.
 */
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"

#include "Core/Log.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

namespace app {

namespace {

GlobalShortcuts::Status statusOf(ShortcutGrabbing::GrabResult result) {
    switch (result) {
        case ShortcutGrabbing::GrabResult::grabbed:
            return GlobalShortcuts::Status::active;
        case ShortcutGrabbing::GrabResult::taken:
            return GlobalShortcuts::Status::taken;
        case ShortcutGrabbing::GrabResult::unknownKey:
            return GlobalShortcuts::Status::unknownKey;
        case ShortcutGrabbing::GrabResult::failed:
            return GlobalShortcuts::Status::failed;
    }
    // Reached just for a value outside the enumerators; the cases above all return.
    return GlobalShortcuts::Status::failed;
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(core::SettingsStore& settings, std::shared_ptr<ShortcutGrabbing> grabber)
    : settings_(settings), grabber_(std::move(grabber)) {}

GlobalShortcuts::~GlobalShortcuts() { stop(); }

bool GlobalShortcuts::start() {
    core::MainQueue::assertMainThread("GlobalShortcuts");
    if (started_) return true;
    // The grabber is shared and may outlive this object, so its callback checks this token before
    // touching members.
    std::weak_ptr<bool> alive = alive_;
    started_ = grabber_->start([this, alive](const Shortcut& shortcut, bool pressed) {
        if (alive.lock()) dispatch(shortcut, pressed);
    });
    if (!started_) return false;
    // Names declared before the start were left ungrabbed, since refresh wants nothing until
    // started_ is set.
    for (const auto& [name, entry] : entries_) refresh(name);
    return true;
}

void GlobalShortcuts::stop() {
    if (!started_) return;
    // Releases go first, while the grabber is still running to take the ungrabs.
    for (auto& [name, entry] : entries_) release(entry);
    grabber_->stop();
    started_ = false;
}

void GlobalShortcuts::declare(const std::string& name, std::optional<Shortcut> defaultShortcut) {
    // Declaring a name again replaces just its default; handlers and the enabled flag stay.
    entries_[name].defaultShortcut = defaultShortcut;
    refresh(name);
}

void GlobalShortcuts::onKeyDown(const std::string& name, Handler handler) {
    entries_[name].keyDown = std::move(handler);
    refresh(name);
}

void GlobalShortcuts::onKeyUp(const std::string& name, Handler handler) {
    entries_[name].keyUp = std::move(handler);
    refresh(name);
}

std::optional<Shortcut> GlobalShortcuts::shortcut(const std::string& name) const {
    if (const auto stored = settings_.rawObject(AppSettingKeys::hotkeyStorageName(name))) {
        if (const auto* text = stored->getIf<std::string>()) return Shortcut::parse(*text);  // "" is none
        // A stored true, or a value of another type, falls through to the default.
        if (const auto* flag = stored->getIf<bool>(); flag && !*flag) return std::nullopt;
    }
    const auto it = entries_.find(name);
    return it == entries_.end() ? std::nullopt : it->second.defaultShortcut;
}

GlobalShortcuts::Status GlobalShortcuts::setShortcut(const std::string& name, std::optional<Shortcut> shortcut) {
    // "No shortcut" is stored as an empty text, because with no stored value the lookup would
    // return to the default.
    settings_.setRawObject(core::PropertyList(shortcut ? shortcut->text() : std::string()),
                           AppSettingKeys::hotkeyStorageName(name));
    return refresh(name);
}

GlobalShortcuts::Status GlobalShortcuts::setEnabled(const std::string& name, bool enabled) {
    entries_[name].enabled = enabled;
    return refresh(name);
}

GlobalShortcuts::Status GlobalShortcuts::status(const std::string& name) const {
    const auto it = entries_.find(name);
    return it == entries_.end() ? Status::inactive : it->second.status;
}

GlobalShortcuts::Status GlobalShortcuts::refresh(const std::string& name) {
    auto& entry = entries_[name];
    const auto wanted = shortcut(name);
    const bool wants = started_ && suspensions_ == 0 && entry.enabled && wanted && (entry.keyDown || entry.keyUp);
    // An unchanged grab is kept, without an ungrab and regrab in between.
    if (wants && entry.grabbed == wanted) return entry.status;
    // The old combination goes before the new one is tried, so a failed grab leaves the name
    // holding nothing.
    release(entry);
    if (!wants) return entry.status = Status::inactive;
    // The lookup creates a zero count for a new combination; a failed grab erases it again, so the
    // map keeps counts for held combinations only.
    auto& count = grabCounts_[*wanted];
    if (count == 0) {
        const auto result = grabber_->grab(*wanted);
        if (result != ShortcutGrabbing::GrabResult::grabbed) {
            grabCounts_.erase(*wanted);
            entry.status = statusOf(result);
            if (result == ShortcutGrabbing::GrabResult::taken) {
                core::Log::shell().notice("hotkeys: {} is held by another program", core::pub(wanted->text()));
                if (onConflict) onConflict(name, *wanted);
            }
            return entry.status;
        }
    }
    ++count;
    entry.grabbed = wanted;
    return entry.status = Status::active;
}

// If two names share a combination, its count is 2: the first release leaves 1 and the grab in
// place, the second reaches 0 and ungrabs it.
void GlobalShortcuts::release(Entry& entry) {
    if (!entry.grabbed) return;
    const auto it = grabCounts_.find(*entry.grabbed);
    if (it != grabCounts_.end() && --it->second == 0) {
        grabber_->ungrab(it->first);
        grabCounts_.erase(it);
    }
    entry.grabbed.reset();
    entry.status = Status::inactive;
}

std::unique_ptr<GlobalShortcuts::Suspension> GlobalShortcuts::suspend() {
    // Nested suspensions just raise the count. Bindings changed meanwhile are stored but not
    // grabbed, as refresh also looks at the count.
    if (suspensions_++ == 0) {
        for (auto& [name, entry] : entries_) release(entry);
    }
    return std::unique_ptr<Suspension>(new Suspension(*this, alive_));
}

void GlobalShortcuts::resume() {
    // With two suspensions the first to go lowers the count to 1 and returns; the second reaches 0
    // and grabs again from the current settings.
    if (suspensions_ == 0 || --suspensions_ > 0) return;
    for (const auto& [name, entry] : entries_) refresh(name);
}

GlobalShortcuts::Suspension::~Suspension() {
    // The owner reference is valid only while the token lives, so it is checked first.
    if (alive_.lock()) owner_.resume();
}

void GlobalShortcuts::dispatch(const Shortcut& shortcut, bool pressed) {
    // Handlers may change the registrations; collect them first.
    std::vector<Handler> handlers;
    for (const auto& [name, entry] : entries_) {
        // A name holding nothing has an empty optional, which equals no shortcut.
        if (entry.grabbed != shortcut) continue;
        const auto& handler = pressed ? entry.keyDown : entry.keyUp;
        if (handler) handlers.push_back(handler);
    }
    for (const auto& handler : handlers) handler();
}

}  // namespace app
