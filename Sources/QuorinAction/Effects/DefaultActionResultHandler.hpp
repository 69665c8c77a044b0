#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/RichPasteboardPayload.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/URL.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "Gleaner/Platform/KeyboardEventPoster.hpp"
#include "QuorinAction/Effects/ActionResultHandler.hpp"
#include "QuorinAction/Effects/BrowserTabOpener.hpp"
#include "QuorinAction/Platform/URLOpening.hpp"
#include "QuorinAction/Updates/Updater.hpp"

namespace app {

/// The one result handler of the process, over narrow ports: the clipboard, the key poster, the
/// selection library's replacement, link opening, the desktop's notifications, the dictionary,
/// the launcher of an application's desktop entry, an image converter and the clock.
///
/// Thread-safe: every result is carried out on the caller's worker. Pastes are serialised, so
/// each puts back the clipboard it found; copies are not held up by a paste in progress. The
/// timers of the calendar-file clean-up run on the clock's main queue.
class DefaultActionResultHandler final : public ActionResultHandler {
public:
    /// One replacement of a selection by pasting.
    struct PasteRequest {
        std::string text;
        std::optional<std::string> html;
        std::optional<std::string> rtf;
        std::vector<core::RichPasteboardFlavor> flavors;
        core::RunningApplication target;
        /// Put the user's clipboard back once the target has the replacement.
        bool restorePasteboard = true;
    };

    struct Ports {
        core::SettingsStore& settings;
        std::shared_ptr<gleaner::Clipboard> clipboard;
        /// Null: key presses are dropped.
        std::shared_ptr<gleaner::KeyboardEventPoster> keyPoster;
        /// Empty: the selection library's replacer over `clipboard`, `keyPoster`, `activate` and
        /// `frontmost`. Throws its errors.
        std::function<void(const PasteRequest&)> replace;
        /// Brings the target's window to the front before the paste chord; false when it cannot.
        std::function<bool(const core::RunningApplication&)> activate;
        /// The application whose window has the focus; the paste target when the selection has
        /// no source.
        std::function<std::optional<core::RunningApplication>()> frontmost;
        /// Opens a URL with the user's default application.
        std::shared_ptr<URLOpening> urlOpener;
        /// Opens a URL with one application's desktop entry; false when it could not.
        BrowserTabOpener::Launch launchApplication;
        /// Shows a desktop notice; throws `core::Error` when there is no service or it refuses.
        /// Empty: notices fail.
        std::function<void(const UserNotificationRequest&)> postNotification;
        /// The definition of a word; empty or nothing: no dictionary.
        std::function<std::optional<std::string>(const std::string&)> dictionaryLookup;
        /// The image file re-encoded as PNG; nothing when it does not decode (or is too large).
        std::function<std::optional<std::string>(const std::filesystem::path&)> pngData;
        std::shared_ptr<core::Clock> clock;
        /// The private temporary folder the calendar action writes its event files to.
        std::filesystem::path temporaryDirectory;
        /// Velloq's own application id and process: never a paste target.
        std::string ownBundleIdentifier = "velloq";
        pid_t ownProcess = 0;  // 0: this process
        /// Seconds after opening at which a temporary calendar file is removed.
        double icsCleanupDelay = 20.0;
    };

    explicit DefaultActionResultHandler(Ports ports);
    DefaultActionResultHandler(const DefaultActionResultHandler&) = delete;
    DefaultActionResultHandler& operator=(const DefaultActionResultHandler&) = delete;

    void handle(const core::ActionResult& result, const std::optional<core::RunningApplication>& source) override;
    void handleWithoutDismissal(const core::ActionResult& result,
                                const std::optional<core::RunningApplication>& source) override;

    /// The folder saved files go to: the setting "fileSaveLocation" (trimmed, "~" expanded),
    /// else the Downloads folder, else home. A setting inside the configuration folder (the
    /// autostart folder among them) or the applications folder is not used.
    std::filesystem::path resolveSaveLocation() const;

    /// A name in `folder` nothing exists at yet: `name`, else "base (n).ext" for n = 1, 2, ...
    static std::filesystem::path uniqueFileURL(const std::string& name, const std::filesystem::path& folder);
    /// The user's Downloads folder (XDG user dirs), else home.
    static std::filesystem::path downloadsDirectory();
    /// Whether `file` is a calendar event file of this user that may be removed: named
    /// "VelloqEvent-" ... ".ics" (any letter case for "ics"), directly inside `temporaryDirectory`,
    /// a regular file owned by this user (symbolic links are not followed).
    static bool isCleanableTemporaryICSFile(const std::filesystem::path& file,
                                            const std::filesystem::path& temporaryDirectory);
    /// Removes every cleanable calendar file of `temporaryDirectory`, whatever its age. Start-up.
    static void purgeStaleCalendarTempFiles(const std::filesystem::path& temporaryDirectory);
    /// Refuses to open a program: a file URL naming a desktop entry or an executable file throws
    /// "Velloq does not open program files: <name>".
    static void checkOpenable(const core::URL& url);

private:
    void execute(const core::ActionResult& result, const std::optional<core::RunningApplication>& source);
    void paste(PasteRequest request, const std::optional<core::RunningApplication>& source);
    std::optional<core::RunningApplication> pasteTarget(const std::optional<core::RunningApplication>& source) const;
    bool isOwn(const core::RunningApplication& application) const;
    void postKey(std::uint32_t keysym, std::uint32_t modifiers) const;
    void writeClipboard(gleaner::PasteboardItem item) const;
    void copyFile(const std::filesystem::path& file) const;
    void saveFile(const std::filesystem::path& file) const;
    void postNotification(const std::string& title, const std::string& body) const;
    void scheduleICSFileCleanupIfNeeded(const core::URL& url) const;

    Ports p_;
    BrowserTabOpener tabOpener_;
    std::mutex pasteMutex_;
};

}  // namespace app
