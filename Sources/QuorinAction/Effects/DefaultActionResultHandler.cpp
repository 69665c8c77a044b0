/*
 * Carries out action results on the desktop. Both public entry points go through `execute`, which
 * picks a branch by the result's type: some branches are empty because there is nothing to do
 * here, and unsupported ones throw. Outside services come in through the ports, several of which
 * may be missing; depending on the effect, it is then skipped or ends in an error. Pastes hold a
 * mutex because each borrows the clipboard. Files are offered on the clipboard or saved under a
 * free name, and temporary calendar files are deleted some time after they were opened.
 */
#include "QuorinAction/Effects/DefaultActionResultHandler.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Core/Actions/ActionError.hpp"
#include "Core/Actions/Builtin/CalendarAction.hpp"
#include "Core/Actions/FileOutputKind.hpp"
#include "Core/Lifecycle/OutputCacheJanitor.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/KeyTable.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UUID.hpp"
#include "Gleaner/Gleaner.hpp"
#include "Gleaner/GleanerError.hpp"
#include "Gleaner/PasteboardPayloadWriter.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "Gleaner/SelectionReplacer.hpp"
#include "QuorinAction/Updates/AppUpdateManager.hpp"

namespace app {

namespace fs = std::filesystem;
namespace result = core::result;
using K = core::SettingKeys;

namespace {

core::Error actionError(std::string description) {
    return core::Error(std::string(core::actionErrorDomain), 1, std::move(description));
}

core::Error missingFile(const fs::path& file) {
    return actionError(core::L("File does not exist: ") + file.filename().string());
}

/// Whether anything, a dangling link included, is at `path`.
bool itemExists(const fs::path& path) {
    // The link itself is examined, not its target, because a dangling link still occupies its
    // name.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

fs::path dataHome() {
    const char* value = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts; an unset, empty or relative value gives the default below.
    if (value && *value == '/') return value;
    return core::files::homeDirectory() / ".local" / "share";
}

/// Writes `source` to the new file `target`, which must not exist. Throws core::Error with the
/// errno as code; EEXIST tells the caller to pick another name.
void copyExclusively(const fs::path& source, const fs::path& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw core::Error(std::string(core::actionErrorDomain), errno, std::strerror(errno));
    struct stat info {};
    // Asks about the open descriptor, so the type and mode belong to the very file that is copied,
    // even if the name has come to mean another one.
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        throw actionError(core::L("Only files can be saved: ") + source.filename().string());
    }
    // O_EXCL: a file that appeared since the name was chosen is never overwritten.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           static_cast<mode_t>(info.st_mode & 0666));
    if (out < 0) {
        // Kept before `close`, which may overwrite errno.
        const int code = errno;
        ::close(in);
        throw core::Error(std::string(core::actionErrorDomain), code, std::strerror(code));
    }
    char buffer[64 * 1024];
    int failure = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        // A write may take less than it was given: if 40000 of 65536 bytes go out, the next pass
        // writes the remaining 25536 from `done`. An interrupted write is simply repeated.
        for (ssize_t done = 0; done < got && failure == 0;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR) failure = errno;
            if (put > 0) done += put;
        }
        if (failure != 0) break;
    }
    // Some write errors only surface when the data is flushed or the file is closed, so both
    // results count before the copy is taken as complete.
    if (failure == 0 && ::fsync(out) != 0) failure = errno;
    ::close(in);
    if (::close(out) != 0 && failure == 0) failure = errno;
    // A failed copy leaves no partial file behind. The exclusive open above means that the file
    // removed here was created by this call.
    if (failure != 0) {
        ::unlink(target.c_str());
        throw core::Error(std::string(core::actionErrorDomain), failure, std::strerror(failure));
    }
}

}  // namespace

// Fills in the ports that were not given: process id, clock and paste function. `tabOpener_` is
// built from `p_`, so `p_` has to be declared before it in the class, since members are
// initialised in declaration order and not in the order written here.
DefaultActionResultHandler::DefaultActionResultHandler(Ports ports)
    : p_(std::move(ports)),
      tabOpener_(p_.launchApplication, [opener = p_.urlOpener](const core::URL& url) {
          if (opener) opener->open(url);
      }) {
    if (p_.ownProcess == 0) p_.ownProcess = ::getpid();
    if (!p_.clock) p_.clock = core::Clock::system();
    if (!p_.replace) {
        // The replacer gets this handler's own ports rather than the library's installed
        // platform services: those live in the input library, which has a copy of its own.
        gleaner::SelectionReplacer::KeyPoster postKey;
        if (p_.keyPoster) {
            postKey = [poster = p_.keyPoster](std::uint32_t keysym, std::uint32_t modifiers) {
                poster->postKey(keysym, modifiers);
            };
        }
        // Captures copies of the ports and not `this`, so the stored function does not depend on
        // the handler's address.
        p_.replace = [clipboard = p_.clipboard, postKey, activate = p_.activate,
                      frontmost = p_.frontmost](const PasteRequest& request) {
            // Built anew for each paste, so each one works with the configuration current at that
            // moment.
            const gleaner::SelectionReplacer replacer(
                gleaner::Gleaner::configuration(), clipboard,
                // No direct accessibility set: a paste is what the user sees everywhere.
                [](const gleaner::RunningApplication&) { return gleaner::AXElementRef(); }, {}, postKey, activate,
                frontmost ? frontmost : [] { return std::optional<core::RunningApplication>(); },
                &gleaner::RetrievalServices::cancellableSleep);
            replacer.replace(request.text, request.html, request.rtf, request.flavors, request.target, false,
                             request.restorePasteboard);
        };
    }
}

void DefaultActionResultHandler::handle(const core::ActionResult& result,
                                        const std::optional<core::RunningApplication>& source) {
    execute(result, source);
}

void DefaultActionResultHandler::handleWithoutDismissal(const core::ActionResult& result,
                                                        const std::optional<core::RunningApplication>& source) {
    try {
        execute(result, source);
    } catch (const std::exception& error) {
        core::Log::resultHandler().error("effect failed: {}", std::string(error.what()));
    }
}

// `std::visit` needs a branch for every alternative, so a new result type does not compile until
// it is handled here. What a branch throws passes through to the caller; only
// `handleWithoutDismissal` turns it into a log entry.
void DefaultActionResultHandler::execute(const core::ActionResult& result,
                                         const std::optional<core::RunningApplication>& source) {
    std::visit(
        core::Overloaded{
            [](const result::Failure& failure) { throw failure.error; },
            [&](const result::OpenURL& open) {
                // The order matters: a refused URL is neither opened nor scheduled for deletion.
                // If the opener throws, no cleanup is scheduled either, and a temporary calendar
                // file stays until the purge.
                checkOpenable(open.url);
                if (p_.urlOpener) p_.urlOpener->open(open.url);
                scheduleICSFileCleanupIfNeeded(open.url);
            },
            [&](const result::OpenURLInApp& open) {
                checkOpenable(open.url);
                tabOpener_.open(open.url, open.appBundleIdentifier);
                scheduleICSFileCleanupIfNeeded(open.url);
            },
            [&](const result::Copy& copy) {
                writeClipboard(gleaner::PasteboardPayloadWriter::item(copy.text, std::nullopt, std::nullopt, {}, false));
            },
            [&](const result::Cut& cut) {
                // The clipboard comes first: if writing it throws, no key is posted and the
                // selected text stays where it is.
                writeClipboard(gleaner::PasteboardPayloadWriter::item(cut.text, std::nullopt, std::nullopt, {}, false));
                // The selection is still selected in its window: BackSpace deletes it.
                if (const auto backSpace = core::KeyTable::keysymNamed("backspace")) postKey(*backSpace, 0);
            },
            [&](const result::Paste& paste) { this->paste(PasteRequest{paste.text, {}, {}, {}, {}, true}, source); },
            [&](const result::PasteContent& paste) {
                const auto& content = paste.content;
                // Content without plain text is passed on with an empty string. The target and the
                // restore flag given here do not last, as `paste` sets both.
                this->paste(PasteRequest{content.plainText.value_or(std::string()), content.html, content.rtf,
                                         content.flavors, {}, true},
                            source);
            },
            [&](const result::CopyContent& copy) {
                const auto& content = copy.content;
                writeClipboard(gleaner::PasteboardPayloadWriter::item(content.plainText.value_or(std::string()),
                                                                      content.html, content.rtf, content.flavors,
                                                                      false));
            },
            [](const result::Text&) {},
            [](const result::ShowServices&) {
                throw actionError(core::L("Services are not available on this system."));
            },
            [&](const result::CopyDefinition& define) {
                // Stays empty without a lookup port, so that case, an unknown word and a blank
                // definition all end in the same error, with the clipboard untouched.
                std::optional<std::string> definition;
                if (p_.dictionaryLookup) definition = p_.dictionaryLookup(define.word);
                if (!definition || core::text::isBlank(*definition)) {
                    throw actionError(core::L("No dictionary definition found for \u201C") + define.word +
                                      "\u201D.");
                }
                writeClipboard(gleaner::PasteboardPayloadWriter::item(core::text::trim(*definition), std::nullopt,
                                                                      std::nullopt, {}, false));
            },
            [](const result::ShareService& share) {
                core::Log::resultHandler().error("Sharing service not found: {}", core::pub(share.identifier));
                throw actionError(core::L("Sharing service '") + share.identifier +
                                  core::L("' is not available on this system."));
            },
            [&](const result::Notify& notify) { postNotification(notify.title, notify.body); },
            [](const result::Toast&) {},
            [](const result::OpenConfiguration&) {},
            [](const result::Sequence&) {},
            [&](const result::KeyPress& press) {
                const auto keysym = core::KeyTable::keysymNamed(press.spec.key);
                // A key name the table does not know posts nothing and raises no error.
                if (!keysym) return;
                // Modifiers are joined with OR, so their order does not matter and one listed
                // twice counts once.
                std::uint64_t flags = 0;
                for (const auto modifier : press.spec.modifiers) {
                    switch (modifier) {
                        case core::KeyPressSpec::KeyModifier::command: flags |= core::KeyTable::commandFlag; break;
                        case core::KeyPressSpec::KeyModifier::shift: flags |= core::KeyTable::shiftFlag; break;
                        case core::KeyPressSpec::KeyModifier::option: flags |= core::KeyTable::optionFlag; break;
                        case core::KeyPressSpec::KeyModifier::control: flags |= core::KeyTable::controlFlag; break;
                    }
                }
                postKey(*keysym, core::KeyTable::modifierMask(flags));
            },
            [](const result::RunShortcut&) {
                // No Shortcuts tool exists here: nothing is started.
                throw actionError(core::L("Shortcuts CLI is not available on this system."));
            },
            [](const result::File&) {},
            [&](const result::CopyFile& copy) { copyFile(copy.url); },
            [&](const result::SaveFile& save) { saveFile(save.url); },
            [](const result::Success&) {},
            [&](const result::SimulatePaste&) {
                // Presses the paste keys only; the clipboard is neither written nor restored. The
                // target merely helps to choose the chord, so unlike in `paste` a missing one is
                // no error.
                const auto target = pasteTarget(source);
                const auto chord = gleaner::SelectionReplacer::pasteChord(
                    gleaner::Gleaner::configuration(), target ? target->bundleIdentifier : std::nullopt, false);
                if (chord) postKey(chord->keysym, chord->modifiers);
            },
            [](const result::None&) {},
        },
        result.variant());
}

// ---- Pastes and keys

bool DefaultActionResultHandler::isOwn(const core::RunningApplication& application) const {
    // A process id of 0 means unknown and never matches, which leaves the bundle identifier to
    // decide.
    if (application.processIdentifier != 0 && application.processIdentifier == p_.ownProcess) return true;
    return application.bundleIdentifier && *application.bundleIdentifier == p_.ownBundleIdentifier;
}

std::optional<core::RunningApplication> DefaultActionResultHandler::pasteTarget(
    const std::optional<core::RunningApplication>& source) const {
    // A source with a process or a window settles the question: if it is this application, the
    // answer is none, and the frontmost application is not tried instead. That one is asked for
    // only when the source identifies nothing.
    if (source && (source->processIdentifier != 0 || source->window != 0)) {
        if (isOwn(*source)) return std::nullopt;
        return source;
    }
    auto front = p_.frontmost ? p_.frontmost() : std::nullopt;
    if (!front || isOwn(*front)) return std::nullopt;
    return front;
}

void DefaultActionResultHandler::paste(PasteRequest request, const std::optional<core::RunningApplication>& source) {
    const auto target = pasteTarget(source);
    // Pasting into Velloq's own window, or wherever the focus happens to be, could put the
    // text anywhere.
    if (!target) throw gleaner::GleanerError::targetApplicationUnavailable();
    request.target = *target;
    // When the setting keeps results on the clipboard, the user's earlier content is not put back
    // after the paste.
    request.restorePasteboard = !p_.settings.get(K::completionCopyToClipboard());
    // One paste at a time: the next one's snapshot is the user's clipboard, put back by this one.
    const std::scoped_lock lock(pasteMutex_);
    p_.replace(request);
}

void DefaultActionResultHandler::postKey(std::uint32_t keysym, std::uint32_t modifiers) const {
    // Does nothing without a key port, so a cut then fills the clipboard but leaves the selection
    // in place.
    if (p_.keyPoster) p_.keyPoster->postKey(keysym, modifiers);
}

void DefaultActionResultHandler::writeClipboard(gleaner::PasteboardItem item) const {
    // Unlike a missing key port, a missing clipboard is reported to the caller.
    if (!p_.clipboard) throw actionError(core::L("No clipboard is available."));
    p_.clipboard->write({std::move(item)});
}

// ---- Notifications

void DefaultActionResultHandler::postNotification(const std::string& title, const std::string& body) const {
    if (!p_.postNotification) throw actionError(core::L("Notifications are not available on this system."));
    UserNotificationRequest request;
    request.identifier = core::makeUUID();
    request.title = title;
    // The service reads the body as markup: the action's text is shown as it is.
    request.body = AppUpdateManager::escapeMarkup(body);
    p_.postNotification(request);
}

// ---- Links

void DefaultActionResultHandler::checkOpenable(const core::URL& url) {
    // Only local files are examined; other schemes pass.
    if (!url.isFileURL()) return;
    const fs::path file = url.filePath();
    const std::string name = file.filename().string();
    // A desktop entry can start a program without having an execute bit, so its name is enough to
    // refuse it, in upper or lower case.
    bool program = core::text::lowercasedRoot(file.extension().string()) == ".desktop";
    struct stat info {};
    // Followed, as the opener would: a link to a program is a program.
    if (!program && ::stat(file.c_str(), &info) == 0) {
        // Restricted to regular files, because folders normally carry execute bits too and must
        // stay openable.
        program = S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    }
    if (program) throw actionError(core::L("Velloq does not open program files: ") + name);
}

// ---- Files

void DefaultActionResultHandler::copyFile(const fs::path& file) const {
    if (!itemExists(file)) throw missingFile(file);
    core::OutputCacheJanitor::markCopied(file);
    // A file URL needs a full path, so a relative one is resolved against the working directory
    // first.
    const std::string uri = core::URL::fileURL(fs::absolute(file)).string();
    gleaner::PasteboardItem item;
    // The file is offered in two forms. `text/uri-list` is the general one, whose lines end in CR
    // LF; the GNOME one names the operation on its first line, here `copy`, so that a file manager
    // copies the file and does not move it.
    item.set("text/uri-list", uri + "\r\n");
    item.set("x-special/gnome-copied-files", "copy\n" + uri);
    std::string extension = file.extension().string();
    // Drops the dot, so that `.PNG` is looked up as `png` after the lowercasing below.
    if (!extension.empty()) extension.erase(0, 1);
    if (core::resolveFileOutputKind(std::nullopt, core::text::lowercasedRoot(extension)) ==
            core::FileOutputKind::image &&
        p_.pngData) {
        // A file that does not decode is still offered as a file.
        if (auto png = p_.pngData(file); png && !png->empty()) item.set("image/png", std::move(*png));
    }
    writeClipboard(std::move(item));
}

fs::path DefaultActionResultHandler::downloadsDirectory() {
    const fs::path home = core::files::homeDirectory();
    std::ifstream dirs(core::files::configHome() / "user-dirs.dirs");
    // The first line with the key decides. With a home of `/home/user`, the line
    // `XDG_DOWNLOAD_DIR="$HOME/Files"` loses its quotes and gives `/home/user/Files`.
    for (std::string line; std::getline(dirs, line);) {
        const std::string trimmed = core::text::trim(line);
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
        if (!trimmed.starts_with(key)) continue;
        std::string value = trimmed.substr(key.size());
        // The length test keeps a lone quote from being taken for both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) value = home.string() + value.substr(5);
        // Pointing the folder at home is how the user dirs switch it off.
        if (value.empty() || value.front() != '/') return home;
        return fs::path(value);
    }
    // Reached when the file is missing or has no such line.
    return home.empty() ? fs::path("/") : home / "Downloads";
}

fs::path DefaultActionResultHandler::resolveSaveLocation() const {
    const std::string setting = core::text::trim(p_.settings.get(K::fileSaveLocation()));
    if (setting.empty()) return downloadsDirectory();
    fs::path folder = core::files::expandTilde(setting);
    // A relative setting is taken from the home folder, not from the process's working directory:
    // `Files` means `Files` in the home folder.
    if (folder.is_relative()) folder = core::files::homeDirectory() / folder;
    // A file saved there could run at the next login or show up as an application.
    for (const fs::path& refused : {core::files::configHome(), dataHome() / "applications"}) {
        // Compared only after the tilde and relative forms are resolved, because `.config/x` and
        // `~/.config/x` name the same folder.
        if (core::files::isWithin(folder, refused)) {
            core::Log::resultHandler().notice(
                "The save folder lies in the configuration or applications folder, where files can start programs; "
                "saving into Downloads instead");
            return downloadsDirectory();
        }
    }
    return folder;
}

// If `report.pdf` is taken, `report (1).pdf` is tried, then `report (2).pdf`. Only the last
// extension is split off, so `a.tar.gz` becomes `a.tar (1).gz`. The name is free only at the
// moment of the check; `saveFile` deals with one that is taken afterwards.
fs::path DefaultActionResultHandler::uniqueFileURL(const std::string& name, const fs::path& folder) {
    fs::path candidate = folder / name;
    if (!itemExists(candidate)) return candidate;
    const fs::path asPath(name);
    const std::string base = asPath.stem().string();
    const std::string extension = asPath.extension().string();  // with its dot, or empty
    for (unsigned n = 1;; ++n) {
        candidate = folder / (base + " (" + std::to_string(n) + ")" + extension);
        if (!itemExists(candidate)) return candidate;
    }
}

void DefaultActionResultHandler::saveFile(const fs::path& file) const {
    std::error_code error;
    // Follows links, unlike the check in `copyFile`: a dangling link has no content to save and
    // counts as missing.
    if (!fs::exists(file, error)) throw missingFile(file);
    const fs::path folder = resolveSaveLocation();
    core::files::createDirectories(folder, 0755);
    const std::string name = file.filename().string();
    // Each round looks for a free name afresh. Only a name clash leads to another round, and after
    // 101 tries that error goes to the caller too; other errors end the save at once.
    for (int attempt = 0;; ++attempt) {
        const fs::path target = uniqueFileURL(name, folder);
        try {
            copyExclusively(file, target);
            core::Log::resultHandler().info("Saved file {} to {}", core::pub(name), target.string());
            return;
        } catch (const core::Error& failure) {
            // Another program took the name meanwhile: the next free one.
            if (failure.code() != EEXIST || attempt >= 100) throw;
        }
    }
}

// ---- Calendar files

bool DefaultActionResultHandler::isCleanableTemporaryICSFile(const fs::path& file, const fs::path& temporaryDirectory) {
    // Each test must pass before a file may be deleted: the prefix, the extension in any case, the
    // place directly inside the temporary folder, the type and the owner. Both the purge and the
    // delayed cleanup rely on this.
    const std::string name = file.filename().string();
    if (!name.starts_with(core::CalendarAction::icsFilenamePrefix)) return false;
    if (core::text::lowercasedRoot(file.extension().string()) != ".ics") return false;
    // Without a temporary folder nothing qualifies. Both paths are standardised, so that different
    // spellings of one folder compare equal.
    if (temporaryDirectory.empty() ||
        core::files::standardize(file.parent_path()) != core::files::standardize(temporaryDirectory)) {
        return false;
    }
    struct stat info {};
    // `lstat` does not follow links, so a link with a matching name is refused whatever it points
    // to.
    if (::lstat(file.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

void DefaultActionResultHandler::purgeStaleCalendarTempFiles(const fs::path& temporaryDirectory) {
    std::error_code error;
    fs::directory_iterator entries(temporaryDirectory, error);
    // A folder that cannot be listed leaves nothing to purge and is not treated as an error.
    if (error) return;
    for (const auto& entry : entries) {
        const fs::path file = entry.path();
        if (!isCleanableTemporaryICSFile(file, temporaryDirectory)) continue;
        std::error_code removal;
        // A false result without an error code means that the file was already gone, which is not
        // logged.
        if (fs::remove(file, removal)) {
            core::Log::resultHandler().info("Purged stale temporary calendar event file {}",
                                            core::pub(file.filename().string()));
        } else if (removal) {
            core::Log::resultHandler().error("Failed to purge temporary calendar event file: {}", removal.message());
        }
    }
}

void DefaultActionResultHandler::scheduleICSFileCleanupIfNeeded(const core::URL& url) const {
    if (!url.isFileURL()) return;
    const fs::path file = url.filePath();
    // Ends here for any other file, so opening a calendar file kept elsewhere never leads to its
    // deletion.
    if (!isCleanableTemporaryICSFile(file, p_.temporaryDirectory)) return;
    // Long enough for the calendar application to have read it; a file still waiting when the
    // process ends goes at the next start-up's purge.
    p_.clock->after(p_.icsCleanupDelay, [file, folder = p_.temporaryDirectory] {
        // Checked again, because something else may have taken the name during the delay. The
        // callback holds copies of both paths and not `this`, so it does not need the handler to
        // be alive still.
        if (!isCleanableTemporaryICSFile(file, folder)) return;
        std::error_code removal;
        if (fs::remove(file, removal)) {
            core::Log::resultHandler().info("Removed temporary calendar event file {}",
                                            core::pub(file.filename().string()));
        } else if (removal) {
            core::Log::resultHandler().error("Failed to remove temporary calendar event file: {}", removal.message());
        }
    });
}

}  // namespace app
