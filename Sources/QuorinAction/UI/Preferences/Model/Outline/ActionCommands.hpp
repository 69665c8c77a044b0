#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionGroupDef.hpp"

namespace app {

/// What deleting and duplicating an action reach: Core's catalogue and groups, the user's
/// overrides, the named global hotkeys, the Settings window's router and Core's package work
/// (`CoreActionCommands` in the application, a recording fake in tests). Main thread; the
/// package completions run on a later turn, after the call has returned.
class ActionCommandsPort {
  public:
    using UninstallCompletion = std::function<void(std::exception_ptr error)>;
    /// The id of the copy's counterpart of the duplicated action, or the error.
    using DuplicateCompletion = std::function<void(std::string actionID, std::exception_ptr error)>;

    virtual ~ActionCommandsPort() = default;

    virtual const core::ActionList& actions() const = 0;
    virtual const std::vector<core::ActionGroupDef>& groups() const = 0;
    virtual void ungroup(const std::string& groupID) = 0;
    virtual void deleteCustomAction(const std::string& actionID) = 0;
    /// The copy's id; none when Core made no copy.
    virtual std::optional<std::string> duplicateCustomAction(const std::string& actionID) = 0;
    virtual void insertActionOrderAfter(const std::string& newID, const std::string& originalID) = 0;
    virtual void addToGroup(const std::string& actionID, const std::string& groupID,
                            std::optional<std::ptrdiff_t> index) = 0;
    /// Drops the action's title, icon and delivery overrides.
    virtual void resetOverride(const std::string& actionID) = 0;
    /// Removes the stored binding of a named global hotkey ("actionHotkey." + an id).
    virtual void resetHotkey(const std::string& name) = 0;
    /// Forgets a pending request to show the action's options.
    virtual void clearConfigurationRequest(const std::string& actionID) = 0;
    virtual std::filesystem::path extensionsDirectory() const = 0;
    virtual void uninstallExtension(const std::string& actionID, UninstallCompletion completion) = 0;
    virtual void duplicateExtension(const std::string& actionID, DuplicateCompletion completion) = 0;
    /// Posts "VelloqExtensionsDidChange".
    virtual void extensionsDidChange() = 0;
    /// An error notice of the Settings window.
    virtual void notifyError(const std::string& title, const std::string& message) = 0;
};

using ActionCommandsPortPtr = std::shared_ptr<ActionCommandsPort>;

/// Deleting one action by id: a user group is dissolved, a custom action goes with its hotkey,
/// overrides, pending request and the package the application wrote for it, and any action of
/// an extension package takes the whole package with it. Built-in and AI actions stay.
struct ActionDeletion {
    ActionDeletion() = delete;

    /// Group actions, custom actions and extension actions; never a plain built-in or AI action.
    static bool canDelete(const core::Action& action);
    /// Deletes the catalogue's action with this id (nothing when there is none) and calls `done`
    /// once everything it started has finished. Never fails to its caller: a package that
    /// cannot be removed is logged and shown as "Remove Failed".
    static void remove(const ActionCommandsPortPtr& port, const std::string& actionID, std::function<void()> done = {});

    /// The folder of `extensionsDirectory` that the application itself wrote for the custom
    /// action `actionID`: named for the id, a real folder (not a link), whose manifest declares
    /// the id as its identifier, and the one Core would remove for the id before any other.
    /// None otherwise: a third-party package that declares the same id is never removed for a
    /// custom action.
    static std::optional<std::filesystem::path> ownPackageFolder(const std::filesystem::path& extensionsDirectory,
                                                                 const std::string& actionID);

    /// The destructive notice's texts for deleting these actions: "Delete?" and "Delete"; the
    /// message names each package that goes as a whole because one of its actions is deleted.
    struct Confirmation {
        std::string title;
        std::string message;
        std::string confirmTitle;
        bool operator==(const Confirmation&) const = default;
    };
    static Confirmation confirmation(const std::vector<std::string>& actionIDs, const core::ActionList& actions);
};

/// Duplicating one action by id: a custom action is copied inside Core's settings, an extension
/// action as a new package folder placed right after its source (and in its source's group).
struct ActionDuplicator {
    ActionDuplicator() = delete;

    /// Calls `done` with the copy's id, or none when nothing was copied (no such action, a
    /// built-in or AI action, a failure shown as "Duplicate Failed").
    static void duplicate(const ActionCommandsPortPtr& port, const std::string& actionID,
                          std::function<void(std::optional<std::string>)> done = {});
};

/// The Settings window's deletions and duplications, one at a time: a command asked for while
/// another runs waits for it. Main thread.
class ActionCommandQueue final {
  public:
    /// A command; it calls its argument once it has finished.
    using Command = std::function<void(std::function<void()> finished)>;
    /// One id of a command over several; it calls its second argument once it has finished.
    using Step = std::function<void(const std::string& id, std::function<void()> finished)>;

    explicit ActionCommandQueue(std::function<void()> busyChanged = {}) : busyChanged_(std::move(busyChanged)) {}
    ~ActionCommandQueue();
    ActionCommandQueue(const ActionCommandQueue&) = delete;
    ActionCommandQueue& operator=(const ActionCommandQueue&) = delete;

    void enqueue(Command command);
    /// Runs `actionIDs` one after another through `step`, as one command.
    void enqueueEach(std::vector<std::string> actionIDs, Step step);
    bool isBusy() const { return running_; }

  private:
    void startNext();

    std::function<void()> busyChanged_;
    std::deque<Command> waiting_;
    bool running_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
