/*
 * Deletes and duplicates actions through the port, and runs such commands one at a time. Removal
 * and duplication look the action up by id, branch on its row style and source, then either finish
 * at once or hand the callback to a package operation that calls it later. The queue depends on
 * that callback: its next command starts only when the current one reports that it has finished.
 * Completions hold the port by shared pointer and the ids by value, because the caller's
 * references may be gone when they run.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/ActionCommands.hpp"

#include <algorithm>
#include <set>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Preferences/Model/ErrorDescription.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/PreferencesPages.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;
using Chrome = core::ActionChrome;

template <typename Kind>
bool commandSourceIs(const Chrome& chrome) {
    return std::holds_alternative<Kind>(chrome.source().value);
}

// Rethrowing is how the type behind an exception_ptr is reached. The pointer must not be null, so
// callers test it first. Domain and code must both match, as a code means something only within
// its domain.
bool isMissingPackage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const core::Error& e) {
        return e.domain() == core::ExtensionManager::errorDomain && e.code() == core::ExtensionManager::notFoundCode;
    } catch (...) {
        return false;
    }
}

/// Each id waits for the one before it; the last one finishes.
void runEachCommand(const std::shared_ptr<const std::vector<std::string>>& ids, std::size_t index,
             const ActionCommandQueue::Step& step, std::function<void()> finished) {
    // Also covers an empty list, which finishes without calling the step.
    if (index == ids->size()) return finished();
    // The continuation owns the shared ids and a copy of the step, so it stays valid when the step
    // finishes after this call has returned.
    step((*ids)[index], [ids, index, step, finished = std::move(finished)] { runEachCommand(ids, index + 1, step, finished); });
}

void finishCommand(const std::function<void()>& done) {
    if (done) done();
}

/// Removes the whole package that provides `id` (a package id or an action id).
void uninstallPackage(const ActionCommandsPortPtr& port, const std::string& id, std::function<void()> done) {
    // The callback moves into the completion and runs after success and failure alike, so a failed
    // removal does not hold up the commands behind it.
    port->uninstallExtension(id, [port, id, done = std::move(done)](std::exception_ptr error) {
        if (!error) {
            port->extensionsDidChange();
        } else {
            const auto description = describeError(error);
            core::Log::extensions().error("Failed to uninstall extension '{}': {}", core::pub(id), description);
            port->notifyError(core::L("Remove Failed"),
                              localizedWith("Velloq could not remove extension: %@", description));
        }
        finishCommand(done);
    });
}

/// Removes the package the application wrote for a custom action, when there is one. The
/// custom action itself is gone already: a failure here is only logged.
void removeOwnPackage(const ActionCommandsPortPtr& port, const std::string& actionID, std::function<void()> done) {
    // Without a folder of its own there is nothing to uninstall. Asking anyway could remove
    // another package that provides the same id.
    if (!ActionDeletion::ownPackageFolder(port->extensionsDirectory(), actionID)) return finishCommand(done);
    port->uninstallExtension(actionID, [port, actionID, done = std::move(done)](std::exception_ptr error) {
        if (!error) {
            // A package that is already gone is the wanted result, so that error is not logged.
            port->extensionsDidChange();
        } else if (!isMissingPackage(error)) {
            core::Log::extensions().error("Failed to remove custom action on disk '{}': {}", core::pub(actionID),
                                          describeError(error));
        }
        finishCommand(done);
    });
}

std::string packageOrActionID(const core::Action& action) {
    // An extension action maps to its package id, so the request names the package and not the
    // single action; without a package id the action's own id stands in.
    return core::ActionIdentity::extensionPackageID(action).value_or(action.id());
}

}  // namespace

bool ActionDeletion::canDelete(const core::Action& action) {
    const auto chrome = action.chrome();
    // Row style comes before source, so a group row can be deleted whatever its source is;
    // remove() tells user groups from package containers.
    if (chrome.rowStyle() == Chrome::RowStyle::actionGroup) return true;
    return commandSourceIs<Chrome::Source::Custom>(chrome) || commandSourceIs<Chrome::Source::ExtensionPkg>(chrome);
}

void ActionDeletion::remove(const ActionCommandsPortPtr& port, const std::string& actionID, std::function<void()> done) {
    const auto action = findAction(port->actions(), actionID);
    if (!action) return finishCommand(done);
    const auto chrome = action->chrome();
    if (chrome.rowStyle() == Chrome::RowStyle::actionGroup) {
        // A group row can also be a package's container. It is uninstalled, while any other group
        // row is only ungrouped.
        if (commandSourceIs<Chrome::Source::ExtensionPkg>(chrome)) return uninstallPackage(port, packageOrActionID(*action), std::move(done));
        port->ungroup(actionID);
        return finishCommand(done);
    }
    if (commandSourceIs<Chrome::Source::ExtensionPkg>(chrome)) return uninstallPackage(port, packageOrActionID(*action), std::move(done));
    if (!commandSourceIs<Chrome::Source::Custom>(chrome)) return finishCommand(done);
    // The hotkey first: a shortcut left stored for a gone id would come back with a new
    // action that happened to get the id.
    port->resetHotkey("actionHotkey." + actionID);
    port->deleteCustomAction(actionID);
    port->resetOverride(actionID);
    port->clearConfigurationRequest(actionID);
    // Comes last because it may finish on a later turn; the steps above are plain calls, and this
    // one takes over calling done.
    removeOwnPackage(port, actionID, std::move(done));
}

std::optional<fs::path> ActionDeletion::ownPackageFolder(const fs::path& extensionsDirectory, const std::string& actionID) {
    // The id becomes one path component below. An empty id or "." would name the extensions folder
    // itself, ".." its parent, and a slash would reach into another folder.
    if (actionID.empty() || actionID.find('/') != std::string::npos || actionID == "." || actionID == "..") return std::nullopt;
    const auto folder = extensionsDirectory / actionID;
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is not taken for a folder.
    const auto status = fs::symlink_status(folder, error);
    if (error || !fs::is_directory(status)) return std::nullopt;
    const auto manifest = core::ExtensionManifestStore::firstReadableManifest(folder);
    if (!manifest || manifest->manifest.identifier != actionID) return std::nullopt;
    // Core removes the item that provides the id most specifically, the first of equals: with
    // the folder listed last, it comes first only when nothing else provides the id as well.
    std::vector<fs::path> items;
    for (fs::directory_iterator entries(extensionsDirectory, error), end; !error && entries != end; entries.increment(error)) {
        if (entries->path() != folder) items.push_back(entries->path());
    }
    // A listing that broke off may have missed a competing package, so no folder is claimed.
    if (error) return std::nullopt;
    items.push_back(folder);
    if (core::ExtensionManager::itemsByMatchSpecificity(items, actionID).front() != folder) return std::nullopt;
    return folder;
}

ActionDeletion::Confirmation ActionDeletion::confirmation(const std::vector<std::string>& actionIDs,
                                                          const core::ActionList& actions) {
    Confirmation result{core::L("Delete?"), "", core::L("Delete")};
    std::set<std::string> named;
    for (const auto& id : actionIDs) {
        const auto action = findAction(actions, id);
        // Ids that are unknown or belong to no extension package add nothing, so the message can
        // stay empty.
        if (!action || !commandSourceIs<Chrome::Source::ExtensionPkg>(action->chrome())) continue;
        const auto packageID = packageOrActionID(*action);
        // Names a package once: two actions of package P and one of package Q give two sentences,
        // joined by a space.
        if (!named.insert(packageID).second) continue;
        const auto info = InstalledExtensionInfo::info(packageID, actions);
        const auto text = localizedWith("This removes the whole extension “%@” with all its actions.",
                                        info ? info->name : packageID);
        result.message += (result.message.empty() ? "" : " ") + text;
    }
    return result;
}

void ActionDuplicator::duplicate(const ActionCommandsPortPtr& port, const std::string& actionID,
                                 std::function<void(std::optional<std::string>)> done) {
    const auto answer = [&done](std::optional<std::string> id) {
        if (done) done(std::move(id));
    };
    const auto action = findAction(port->actions(), actionID);
    if (!action || !core::ActionIdentity::canDuplicate(*action)) return answer(std::nullopt);
    const auto chrome = action->chrome();
    // Any one of three signs is enough: the source, the class or the id prefix. They are tested
    // before the extension source, so such an action is copied within the settings and not as a
    // package.
    const bool isCustom = commandSourceIs<Chrome::Source::Custom>(chrome) ||
                          dynamic_cast<const core::CustomAction*>(action.get()) != nullptr ||
                          actionID.starts_with("custom.");
    // This path answers before duplicate() returns, unlike the package copy below.
    if (isCustom) return answer(port->duplicateCustomAction(actionID));
    if (!commandSourceIs<Chrome::Source::ExtensionPkg>(chrome)) return answer(std::nullopt);
    port->duplicateExtension(actionID, [port, actionID, done = std::move(done)](std::string copyID, std::exception_ptr error) {
        if (error) {
            const auto description = describeError(error);
            core::Log::extensions().error("Failed to duplicate extension '{}': {}", core::pub(actionID), description);
            port->notifyError(core::L("Duplicate Failed"),
                              localizedWith("Velloq could not duplicate extension: %@", description));
            if (done) done(std::nullopt);
            return;
        }
        // Places the copy in the overall order first; a place inside a group is set separately
        // below.
        port->insertActionOrderAfter(copyID, actionID);
        for (const auto& group : port->groups()) {
            const auto& members = group.memberActionIDs;
            const auto at = std::find(members.begin(), members.end(), actionID);
            if (at == members.end()) continue;
            // Copied out: adding replaces the list this loop walks.
            const auto groupID = group.id;
            // The index is one past the source: duplicating b in a, b, c finds it at 1 and inserts
            // the copy at 2, before c.
            port->addToGroup(copyID, groupID, (at - members.begin()) + 1);
            // The loop must end here, as its iterators may no longer be valid; the copy joins only
            // the first group that lists the source.
            break;
        }
        if (done) done(std::move(copyID));
    });
}

ActionCommandQueue::~ActionCommandQueue() = default;

void ActionCommandQueue::enqueue(Command command) {
    waiting_.push_back(std::move(command));
    // While a command runs, the new one only waits; the running command's finish starts it.
    if (!running_) startNext();
}

void ActionCommandQueue::enqueueEach(std::vector<std::string> actionIDs, Step step) {
    enqueue([ids = std::make_shared<const std::vector<std::string>>(std::move(actionIDs)),
             step = std::move(step)](std::function<void()> finished) { runEachCommand(ids, 0, step, std::move(finished)); });
}

void ActionCommandQueue::startNext() {
    if (waiting_.empty()) {
        // Reached when the last command has finished. The flag is cleared before the callback, so
        // isBusy() already answers false there and a command enqueued from it starts at once.
        if (running_) {
            running_ = false;
            if (busyChanged_) busyChanged_();
        }
        return;
    }
    const bool wasRunning = running_;
    running_ = true;
    // Reported only on the change from idle to busy, not between queued commands.
    if (!wasRunning && busyChanged_) busyChanged_();
    // Moved out of the queue before it runs, because the command may enqueue others or finish at
    // once and re-enter startNext().
    auto command = std::move(waiting_.front());
    waiting_.pop_front();
    // A command must call this exactly once: without the call the queue stays busy, and a second
    // call would start the next command too early. The weak pointer expires with the queue, so a
    // late finish does not touch a destroyed object.
    command([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired()) startNext();
    });
}

}  // namespace app
