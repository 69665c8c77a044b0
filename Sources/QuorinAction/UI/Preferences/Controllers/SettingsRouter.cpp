/*
 * Keeps two linked records of navigation: the path on show, and a list of whole paths with an
 * index into it. New moves go through show, which records them, while going back or forward only
 * shifts the index and reapplies a stored path. Both end in setPath, which publishes the path and
 * remembers its first page. Notices, waiting configuration requests and the icon target are held
 * beside the path.
 */
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"

#include "QuorinAction/UI/Preferences/Model/SettingsDestination.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPaneRestoration.hpp"

namespace app {

SettingsRouter::SettingsRouter(std::optional<QuorinPaneMemory> paneMemory, Catalogue catalogue)
    : path_(SettingsPath{SettingsPage::general()}),
      paneMemory_(std::move(paneMemory)),
      history_(std::vector<SettingsPath>{{SettingsPage::general()}}),
      catalogue_(std::move(catalogue)) {
    if (paneMemory_) {
        const auto page = SettingsPaneRestoration::restore(*paneMemory_);
        setPath({page}, false);
        // The history restarts with the restored page alone, so Back cannot lead to the general
        // page the members began with.
        history_.set({{page}});
    }
}

void SettingsRouter::setPath(SettingsPath path, bool animated) {
    if (path.empty()) return;
    // A copy, because the set below replaces the path it is read from.
    const auto previousFirst = path_.get().front();
    // Subscribers run inside the set, so the flag is up just long enough for them to read it.
    animating_ = animated;
    path_.set(std::move(path));
    animating_ = false;
    // Only the top-level page is remembered, and only when it changed.
    const auto& first = path_.get().front();
    if (paneMemory_ && !(first == previousFirst)) SettingsPaneRestoration::remember(first, *paneMemory_);
}

void SettingsRouter::show(const SettingsPath& path, bool animated) {
    if (path.empty() || path == path_.get()) return;
    setPath(path, animated);
    auto entries = history_.get();
    const auto index = static_cast<std::size_t>(historyIndex_.get());
    // A new move drops the entries ahead of the index: with 5 entries and index 2, entries 3 and 4
    // go and the new path becomes entry 3.
    if (index + 1 < entries.size()) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index) + 1, entries.end());
    entries.push_back(path);
    // The oldest entries go first: a 101st entry pushes out the first, and the index stays at 99.
    if (entries.size() > historyLimit) {
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - historyLimit));
    }
    const auto last = static_cast<int>(entries.size()) - 1;
    // The list is published before the index, so the old index still points at an entry in
    // between. The other way round it could point one past the end.
    history_.set(std::move(entries));
    historyIndex_.set(last);
}

void SettingsRouter::push(const SettingsPage& page) {
    const auto& current = path_.get();
    for (std::size_t i = 0; i < current.size(); ++i) {
        // Pushing B on [A, B, C] shows [A, B]. If the page is already on top, the cut path equals
        // the current one and show ignores it.
        if (current[i] == page) {
            show(SettingsPath(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(i) + 1), true);
            return;
        }
    }
    auto longer = current;
    longer.push_back(page);
    show(longer, true);
}

void SettingsRouter::pop() {
    const auto& current = path_.get();
    if (current.size() < 2) return;
    // Recorded like any other move, so goBack afterwards returns to the page just popped.
    show(SettingsPath(current.begin(), current.end() - 1), true);
}

void SettingsRouter::select(const SettingsPage& page) { show({page}, false); }

void SettingsRouter::goBack() {
    if (!canGoBack()) return;
    const int index = historyIndex_.get() - 1;
    // The index moves before the path is published, so path subscribers see the right canGoBack
    // and canGoForward. setPath is used instead of show to keep the forward entries.
    historyIndex_.set(index);
    setPath(history_.get()[static_cast<std::size_t>(index)], true);
}

void SettingsRouter::goForward() {
    if (!canGoForward()) return;
    const int index = historyIndex_.get() + 1;
    historyIndex_.set(index);
    setPath(history_.get()[static_cast<std::size_t>(index)], true);
}

void SettingsRouter::assignPath(const SettingsPath& path) { setPath(path, false); }

void SettingsRouter::notify(SettingsNotice notice) { notice_.set(std::move(notice)); }

void SettingsRouter::notifyError(const std::string& title, const std::string& message) {
    notify(SettingsNotice(title, message, SettingsNotice::Style::error));
}

void SettingsRouter::confirmDestructive(const std::string& title, const std::string& message,
                                        const std::string& confirmTitle, std::function<void()> onConfirm) {
    notify(SettingsNotice(title, message, SettingsNotice::Style::destructiveConfirmation, confirmTitle,
                          std::move(onConfirm)));
}

void SettingsRouter::dismissNotice() { notice_.set(std::nullopt); }

void SettingsRouter::confirmNotice() {
    std::function<void()> confirm;
    // The action is copied out because dismissing destroys the notice that holds it. It runs last,
    // so a notice it raises itself is not wiped.
    if (const auto& notice = notice_.get()) confirm = notice->onConfirm;
    dismissNotice();
    if (confirm) confirm();
}

SettingsPath SettingsRouter::destination(const core::Action& action) const {
    const auto actions = catalogue_.actions ? catalogue_.actions() : core::ActionList{};
    return SettingsDestination::path(action, {actions, catalogue_.presetID});
}

void SettingsRouter::openConfiguration(const core::Action& action,
                                       const std::optional<core::ConfigurationRequest>& request) {
    // An action that launches AI has no editor to read the request.
    if (request && !action.chrome().launchesAI()) configurationRequests_.insert_or_assign(action.id(), *request);
    // Comes after the request is stored, since the path is published synchronously and the editor
    // may look for its request at once.
    show(destination(action), true);
}

void SettingsRouter::open(const core::Action& action) { show(destination(action), true); }

std::optional<core::ConfigurationRequest> SettingsRouter::configurationRequest(const std::string& actionID) const {
    const auto found = configurationRequests_.find(actionID);
    if (found == configurationRequests_.end()) return std::nullopt;
    return found->second;
}

void SettingsRouter::clearConfigurationRequest(const std::string& actionID) { configurationRequests_.erase(actionID); }

void SettingsRouter::pushIconPicker(StringBinding binding) {
    ++iconPickerToken_;
    iconTarget_ = std::move(binding);
    // Pushed last, so a subscriber that reads the target while the path is published finds the new
    // binding.
    push(SettingsPage::iconPicker(iconPickerToken_));
}

}  // namespace app
