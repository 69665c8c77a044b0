/*
 * Takes a deep link from raw text to its effect and its reply. handle() checks and parses it, and
 * run() splits it into a read, a write or a command. Writes whose preview shows changes, and
 * pause, resume and reset, go through askToProceed() to ask(), which lets one alert exist at a
 * time. Success replies go from reply() to deliver(), which may itself ask about the destination,
 * while failure replies never ask and go only to destinations already allowed. The remembered
 * destinations live in the settings store; recent declines live in memory, keyed by scheme.
 */
#include "QuorinAction/Links/DeepLinkRouter.hpp"

#include <algorithm>
#include <set>

#include "Core/Integration/IntegrationSettingsBridge.hpp"
#include "Core/Integration/VelloqDeepLinkReply.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"
#include "Core/Settings/AppPause.hpp"

namespace app {

namespace bridge = core::IntegrationSettingsBridge;
using core::L;

namespace {

// Counted in graphemes, not bytes, so a cut never splits a visible character.
constexpr std::size_t kDestinationLimit = 80;
const char* const kIfYouDidNotAsk = "If you didn't ask for this, choose Cancel.";
const char* const kLinkOpened = "A link opened from another app or web page asked to change:";

// Joins the first count graphemes; a count beyond the end gives the whole text.
std::string graphemePrefix(const std::vector<std::string>& characters, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < characters.size(); ++i) text += characters[i];
    return text;
}

}  // namespace

// The error and cancel targets are read from the link itself, since the parsed request carries
// only the callback.
DeepLinkRouter::ReplyTargets::ReplyTargets(std::optional<core::URL> callbackURL, const core::URL& linkURL)
    : callback(std::move(callbackURL)) {
    auto [errorURL, cancelURL] = core::VelloqDeepLink::errorAndCancelTargets(linkURL);
    error = std::move(errorURL);
    cancel = std::move(cancelURL);
}

// The store is held by reference and must outlive the router. The clock, confirm and openURL are
// used without a null check, so they must be set; broadcast may be empty, and null side effects
// are replaced by a default object.
DeepLinkRouter::DeepLinkRouter(core::SettingsStore& store, Confirm confirm, OpenURL openURL, Broadcast broadcast,
                               std::shared_ptr<core::Clock> clock, std::shared_ptr<IntegrationSideEffects> sideEffects)
    : store_(store),
      confirm_(std::move(confirm)),
      openURL_(std::move(openURL)),
      broadcastNames_(std::move(broadcast)),
      clock_(std::move(clock)),
      sideEffects_(sideEffects ? std::move(sideEffects) : std::make_shared<IntegrationSideEffects>()) {}

// Clearing the flag matters even though the pointer goes away too: a callback that is running
// holds its own reference to the flag, so expiry alone would not tell it that the router is gone.
DeepLinkRouter::~DeepLinkRouter() { *alive_ = false; }

void DeepLinkRouter::configure(std::function<void()> openPreferences) { openPreferences_ = std::move(openPreferences); }

// Membership overrides the store: isAllowedWithoutAsking() tests this set before it reads the
// remembered destinations, so a scheme added here is asked about even if it was allowed earlier.
// Entries must be lower case, because the migration looks up lower-cased names.
const std::set<std::string>& DeepLinkRouter::alwaysAskCallbackSchemes() {
    static const std::set<std::string> schemes{
        "shortcuts", "workflow", "x-apple.systempreferences", "automator", "osascript", "applescript", "terminal",
        "iterm", "iterm2", "warp", "vscode", "vscode-insiders", "cursor", "windsurf", "zed", "xcode", "x-man-page",
        "raycast", "alfred", "alfredpreferences", "kmtrigger", "keyboardmaestro", "hammerspoon", "btt",
        "x-bettertouchtool", "launchbar", "drafts", "scriptable", "pythonista", "obsidian", "omnifocus", "txmt",
        "mvim", "x-github-client", "jetbrains", "idea", "pycharm", "webstorm", "things", "bbedit", "sublime", "subl",
        "nova",
        // Linux programs that install software or run commands.
        "steam", "apt", "appstream", "snap", "flatpak", "konsole", "gnome-terminal", "codium", "code-oss"};
    return schemes;
}

std::optional<std::string> DeepLinkRouter::callbackKey(const core::URL& url) {
    const std::string scheme = url.scheme();
    if (scheme.empty()) return std::nullopt;
    const std::string host = core::text::lowercasedRoot(url.host().value_or(""));
    return host.empty() ? scheme + ":" : scheme + "://" + host;
}

std::string DeepLinkRouter::anyHostKey(std::string_view scheme) { return std::string(scheme) + "://*"; }

// One bullet per change, in the order given, such as "• Theme: Dark"; the caller does the sorting.
std::string DeepLinkRouter::confirmationMessage(const std::vector<DeepLinkSettingChange>& changes) {
    std::vector<std::string> lines;
    for (const auto& change : changes) lines.push_back("• " + change.label + ": " + change.value);
    return L(kLinkOpened) + "\n\n" + core::text::join(lines, "\n") + "\n\n" + L(kIfYouDidNotAsk);
}

// The visitor needs one lambda for each alternative of the variant, so a new kind of confirmation
// does not compile until it has its own text here.
DeepLinkAlertText DeepLinkRouter::alertText(const DeepLinkConfirmation& confirmation) {
    return std::visit(
        core::Overloaded{
            [](const DeepLinkConfirmation::Settings& settings) {
                return DeepLinkAlertText{L("Allow a link to change Quorin Action settings?"),
                                         confirmationMessage(settings.changes)};
            },
            [](const DeepLinkConfirmation::Pause&) {
                return DeepLinkAlertText{
                    L("Allow a link to pause Quorin Action for an hour?"),
                    L("A link opened from another app or web page asked to pause the action bar for an hour.") +
                        "\n\n" + L(kIfYouDidNotAsk)};
            },
            [](const DeepLinkConfirmation::Resume&) {
                return DeepLinkAlertText{
                    L("Allow a link to resume Quorin Action?"),
                    L("A link opened from another app or web page asked to end the pause of the action bar.") +
                        "\n\n" + L(kIfYouDidNotAsk)};
            },
            [](const DeepLinkConfirmation::ResetAppearance&) {
                return DeepLinkAlertText{
                    L("Allow a link to reset the Quorin Action popup's appearance?"),
                    L("A link opened from another app or web page asked to reset the popup's theme, color, "
                      "position, scale and width to their defaults.") +
                        "\n\n" + L(kIfYouDidNotAsk)};
            },
            [](const DeepLinkConfirmation::Callback& callback) {
                // The wording must agree with deliver(), which sets remembered to false exactly
                // for the schemes whose approval it does not store.
                const std::string memory =
                    callback.remembered
                        ? L("Quorin Action will remember your choice for this app; you can remove it in Settings › "
                            "General.")
                        : L("This kind of app can run commands, so Quorin Action asks every time.");
                return DeepLinkAlertText{
                    L("Allow Quorin Action to open this link to send its answer?"),
                    callback.destination + "\n\n" +
                        L("A link asked Quorin Action to send its answer to this address. That opens the app that "
                          "handles it.") +
                        " " + memory + "\n\n" + L(kIfYouDidNotAsk)};
            },
        },
        confirmation.kind);
}

// Cleans the URL for display first and measures afterwards, so the limit applies to what the user
// sees. A text of exactly 80 graphemes is returned whole; one of 81 is cut and gets "…".
std::string DeepLinkRouter::displayedDestination(const core::URL& url) {
    const std::string cleaned = IntegrationSettings::sanitizedForDisplay(url.string(), std::nullopt);
    const auto characters = core::text::graphemes(cleaned);
    if (characters.size() <= kDestinationLimit) return cleaned;
    const std::string host = url.host().value_or("");
    // The prefix gets the same cleaning as the full text, otherwise the comparison below could
    // fail on a character that cleaning changes. With a 30-grapheme prefix the cut stays at 80;
    // with a 95-grapheme prefix it moves to 95.
    const std::string prefix =
        IntegrationSettings::sanitizedForDisplay(url.scheme() + (host.empty() ? ":" : "://" + host), std::nullopt);
    if (cleaned.starts_with(prefix)) {
        // The scheme and host stay whole even when they alone pass the limit.
        return graphemePrefix(characters, std::max(core::text::graphemeCount(prefix), kDestinationLimit)) + "…";
    }
    return graphemePrefix(characters, kDestinationLimit) + "…";
}

// Returns true when the link was understood, not when it was carried out: a change the user later
// declines has still returned true.
bool DeepLinkRouter::handle(std::string_view urlText) {
    // Checked before the text is parsed at all.
    if (const auto refusal = core::VelloqDeepLink::boundsRefusal(urlText)) {
        core::Log::settings().notice("Ignoring deep link: {}", core::pub(*refusal));
        return false;
    }
    const auto url = core::URL::parse(urlText);
    if (!url) {
        core::Log::settings().notice("Ignoring unrecognised deep link");
        return false;
    }
    return handle(*url);
}

bool DeepLinkRouter::handle(const core::URL& url) {
    // Repeated here because this overload is public and can be called without passing through the
    // text version.
    if (const auto refusal = core::VelloqDeepLink::boundsRefusal(url.string())) {
        core::Log::settings().notice("Ignoring deep link: {}", core::pub(*refusal));
        return false;
    }
    const auto link = core::VelloqDeepLink::parse(url);
    if (!link) {
        core::Log::settings().notice("Ignoring unrecognised deep link");
        return false;
    }
    run(*link, url);
    return true;
}

void DeepLinkRouter::run(const core::VelloqDeepLink& link, const core::URL& url) {
    std::visit(core::Overloaded{
                   [&](const core::VelloqDeepLink::ReadSettings& read) {
                       // Reading changes nothing, so it is not confirmed, but the values leave
                       // only through reply() and so still need an allowed destination. Without a
                       // callback the read has no effect.
                       const auto values = IntegrationSettings::normalizedForRead(
                           bridge::read(IntegrationSettings::curatedKeys(), store_));
                       reply(read.callback, core::json::Json(values));
                   },
                   [&](const core::VelloqDeepLink::WriteSettings& write) {
                       confirmThenWrite(write.values, ReplyTargets(write.callback, url));
                   },
                   [&](const core::VelloqDeepLink::Command& command) {
                       runCommand(command.command, ReplyTargets(command.callback, url));
                   },
               },
               link.request);
}

void DeepLinkRouter::runCommand(core::IntegrationCommand command, const ReplyTargets& targets) {
    // Shared last step of the commands. It holds its own copy of the callback because the user may
    // answer long after the link and its targets have gone out of scope. The empty name list tells
    // listeners of a change without naming a setting.
    const auto finish = [this, command, callback = targets.callback] {
        broadcast({});
        reply(callback, core::json::Json{{"ok", true}, {"command", std::string(core::toRaw(command))}});
    };
    switch (command) {
        // Runs without a question, even while an alert for another link is up.
        case core::IntegrationCommand::openSettings:
            if (openPreferences_) openPreferences_();
            finish();
            return;
        case core::IntegrationCommand::pause:
            askToProceed({DeepLinkConfirmation::Pause{}}, targets, "pause", [this, finish] {
                // The clock is read when the user agrees, not when the link arrives, so an alert
                // answered after ten minutes still gives the full 3600 seconds.
                core::AppPause::pause(pauseSeconds, store_, clock_->now());
                finish();
            });
            return;
        case core::IntegrationCommand::resume:
            askToProceed({DeepLinkConfirmation::Resume{}}, targets, "resume", [this, finish] {
                core::AppPause::resume(store_);
                finish();
            });
            return;
        case core::IntegrationCommand::resetAppearance:
            askToProceed({DeepLinkConfirmation::ResetAppearance{}}, targets, "reset-appearance", [this, finish] {
                IntegrationSettings::resetAppearance(store_);
                finish();
            });
            return;
    }
}

void DeepLinkRouter::confirmThenWrite(const std::map<std::string, std::string>& values, const ReplyTargets& targets) {
    // A dry run with the same key list and allowed values as write(), so the alert shows what the
    // write would change.
    const auto preview =
        bridge::preview(values, IntegrationSettings::curatedKeys(), IntegrationSettings::allowedStringValues(),
                        IntegrationSettings::allowedIntegerRanges());
    // With nothing to change there is nothing to agree to, but write() still runs so that the link
    // gets its reply with the applied and skipped values.
    if (preview.changes.empty()) {
        write(values, targets.callback);
        return;
    }
    std::vector<DeepLinkSettingChange> changes;
    for (const auto& change : preview.changes) changes.push_back(IntegrationSettings::describe(change));
    // The values are copied into the callback, as the link may be gone by the time of the answer.
    askToProceed({DeepLinkConfirmation::Settings{IntegrationSettings::orderedForConfirmation(std::move(changes))}},
                 targets, "settings write", [this, values, callback = targets.callback] { write(values, callback); });
}

// Runs directly for an empty preview, otherwise only after a yes. The order is store, side
// effects, broadcast, reply, so listeners and the link's sender hear of the change after it is
// stored.
void DeepLinkRouter::write(const std::map<std::string, std::string>& values, const std::optional<core::URL>& callback) {
    const auto result = bridge::write(values, IntegrationSettings::curatedKeys(), store_,
                                      IntegrationSettings::allowedStringValues(),
                                      IntegrationSettings::allowedIntegerRanges());
    // A set: a search of the skipped list for every value made a long link quadratic.
    const std::set<std::string> skipped(result.skipped.begin(), result.skipped.end());
    std::vector<std::string> written;
    // Keeps the names that were not skipped: of a, b and c with b skipped, a and c go to the side
    // effects and the broadcast.
    for (const auto& [name, value] : values) {
        if (!skipped.contains(name)) written.push_back(name);
    }
    IntegrationSettings::postSideEffects(written, store_, *sideEffects_);
    broadcast(written);
    // One skipped value is enough to make ok false, even when the others were applied; the sender
    // has to read both fields.
    reply(callback,
          core::json::Json{{"ok", result.skipped.empty()}, {"applied", result.applied}, {"skipped", result.skipped}});
}

// Does nothing without a callback, or when no reply URL can be built from it.
void DeepLinkRouter::reply(const std::optional<core::URL>& callback, const core::json::Json& payload) {
    if (!callback) return;
    if (const auto url = core::VelloqDeepLinkReply::success(*callback, payload)) deliver(*url, *callback);
}

// Permission is judged on the callback as the link gave it, while the URL opened is the one with
// the answer added. An allowed destination is opened before the decline check, so a recent no to
// another host of the same scheme does not block it.
void DeepLinkRouter::deliver(const core::URL& replyURL, const core::URL& callback) {
    const auto key = callbackKey(callback);
    if (!key) return;
    const std::string scheme = callback.scheme();
    const bool alwaysAsk = alwaysAskCallbackSchemes().count(scheme) != 0;
    if (isAllowedWithoutAsking(callback)) {
        openURL_(replyURL);
        return;
    }
    // Declines count for the whole scheme, so a page cannot get a fresh alert by changing the
    // host. After a no at 12:00:00, a reply at 12:00:59 is dropped and one at 12:01:00 asks again.
    if (const auto declined = declinedDestinations_.find(scheme);
        declined != declinedDestinations_.end() && clock_->now() - declined->second < declineWindow) {
        core::Log::settings().notice("Deep link reply dropped: scheme declined less than a minute ago");
        return;
    }
    ask({DeepLinkConfirmation::Callback{displayedDestination(callback), !alwaysAsk}},
        [this, replyURL, key = *key, scheme, alwaysAsk](std::optional<bool> answer) {
            if (!answer) {
                core::Log::settings().notice("Deep link reply dropped: another confirmation is on screen");
                return;
            }
            if (*answer) {
                if (!alwaysAsk) {
                    // Read again now rather than captured before the alert, so destinations stored
                    // while it was on screen are not overwritten.
                    auto allowed = store_.get(core::SettingKeys::integrationAllowedCallbackSchemes());
                    allowed.insert(key);
                    store_.set(core::SettingKeys::integrationAllowedCallbackSchemes(), allowed);
                }
                declinedDestinations_.erase(scheme);
                openURL_(replyURL);
            } else {
                declinedDestinations_[scheme] = clock_->now();
                core::Log::settings().notice("Deep link reply not delivered: destination declined by the user");
            }
        });
}

// Picks one target: the cancel URL, unchanged, for a decline; else the error URL with a code, 1
// for a decline and 2 otherwise; else the plain callback. It never raises an alert, so a refused
// link cannot lead to a further question.
void DeepLinkRouter::replyFailure(const ReplyTargets& targets, const std::string& message, bool cancelled) {
    std::optional<core::URL> replyURL;
    if (cancelled && targets.cancel) {
        replyURL = targets.cancel;
    } else if (targets.error) {
        replyURL = core::VelloqDeepLinkReply::appendingQueryItems(
            *targets.error, {{"errorCode", cancelled ? "1" : "2"}, {"errorMessage", message}});
        if (!replyURL) return;
    } else if (targets.callback) {
        replyURL = core::VelloqDeepLinkReply::failure(*targets.callback, message);
    }
    if (!replyURL) return;
    if (!isAllowedWithoutAsking(*replyURL)) {
        core::Log::settings().notice("Deep link error reply dropped: destination not allowed");
        return;
    }
    openURL_(*replyURL);
}

// Turns the three answers of ask() into actions: no value means another alert was up and replies
// with code 2, false means declined, true runs proceed.
void DeepLinkRouter::askToProceed(const DeepLinkConfirmation& confirmation, const ReplyTargets& targets,
                                  const std::string& what, Proceed proceed) {
    ask(confirmation, [this, targets, what, proceed = std::move(proceed)](std::optional<bool> answer) {
        if (!answer) {
            core::Log::settings().notice("Deep link {} refused: another request is awaiting confirmation",
                                         core::pub(what));
            replyFailure(targets, "Another request is waiting for the user's confirmation.", false);
        } else if (!*answer) {
            core::Log::settings().notice("Deep link {} declined by the user", core::pub(what));
            replyFailure(targets, "The user declined the change.", true);
        } else {
            proceed();
        }
    });
}

void DeepLinkRouter::ask(const DeepLinkConfirmation& confirmation, Answer answer) {
    // Requests are refused rather than queued, so alerts cannot pile up behind the one on screen.
    if (isAwaitingConfirmation_) {
        answer(std::nullopt);
        return;
    }
    // Set before confirm_ is called, because confirm_ may answer at once. It stays set until an
    // answer comes, so confirm_ must call back or later requests are refused.
    isAwaitingConfirmation_ = true;
    confirm_(confirmation, guarded([this, answer = std::move(answer)](bool yes) {
                 // Cleared before the answer is handled, since an approved write goes on to
                 // reply(), which may need an alert of its own for the destination.
                 isAwaitingConfirmation_ = false;
                 answer(yes);
             }));
}

std::function<void(bool)> DeepLinkRouter::guarded(std::function<void(bool)> body) {
    // Once only, and never after the router is gone.
    auto used = std::make_shared<bool>(false);
    // The flag used is shared by the copies of this function, so a second call through another
    // copy is ignored too. It is set before body runs, which also covers a call made from inside
    // body.
    return [alive = std::weak_ptr<bool>(alive_), used, body = std::move(body)](bool yes) {
        const auto isAlive = alive.lock();
        if (!isAlive || !*isAlive || *used) return;
        *used = true;
        body(yes);
    };
}

void DeepLinkRouter::broadcast(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    if (broadcastNames_) broadcastNames_(names);
}

bool DeepLinkRouter::isAllowedWithoutAsking(const core::URL& url) {
    migrateStoredDestinationsIfNeeded();
    const auto key = callbackKey(url);
    if (!key) return false;
    const std::string scheme = url.scheme();
    if (alwaysAskCallbackSchemes().count(scheme) != 0) return false;
    const auto allowed = store_.get(core::SettingKeys::integrationAllowedCallbackSchemes());
    return allowed.count(*key) != 0 || allowed.count(anyHostKey(scheme)) != 0;
}

void DeepLinkRouter::migrateStoredDestinationsIfNeeded() {
    const auto stored = store_.get(core::SettingKeys::integrationAllowedCallbackSchemes());
    // An entry with a colon is already in key form. After one rewrite this holds for the whole
    // set, so later calls stop here, as they do for an empty set.
    if (std::all_of(stored.begin(), stored.end(), [](const std::string& e) { return e.find(':') != std::string::npos; })) {
        return;
    }
    std::set<std::string> rebuilt;
    for (const auto& entry : stored) {
        if (entry.find(':') != std::string::npos) {
            rebuilt.insert(entry);
            continue;
        }
        const auto lower = core::text::lowercasedRoot(entry);
        if (alwaysAskCallbackSchemes().count(lower) == 0) rebuilt.insert(anyHostKey(lower));
    }
    store_.set(core::SettingKeys::integrationAllowedCallbackSchemes(), rebuilt);
}

}  // namespace app
