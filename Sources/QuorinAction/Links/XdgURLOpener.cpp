/*
 * Hands a URL to xdg-open in a child process and turns an early exit into success or an
 * OpenFailure. open picks the program, spawns it with its three standard streams on /dev/null and
 * watches it until the hand-off wait is over. A child still running then counts as a success and
 * goes to a shared worker group, which waits for its exit. openInBackground runs the same open on
 * that group, so its caller does not wait.
 */
#include "QuorinAction/Links/XdgURLOpener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "Core/Extensions/ChildProcess.hpp"
#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Links/OpenFailure.hpp"

extern char** environ;

namespace app {

namespace fs = std::filesystem;

namespace {

// Takes the first PATH folder in which the name passes the X_OK check. An unset PATH falls back to
// three usual folders; empty items, which a shell would read as the current folder, are skipped.
std::optional<fs::path> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    for (const auto& folder : core::text::split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Splits each item at its first '=', so "A=b=c" gives the value "b=c"; emplace keeps the first of
// two equal names.
std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

// Waits for at most the given time and may return early, so callers loop and ask isRunning again.
// Without an exit descriptor it sleeps the whole slice.
void waitForExit(core::ChildProcess& child, int milliseconds) {
    if (child.exitDescriptor() >= 0) {
        pollfd waiting{child.exitDescriptor(), POLLIN, 0};
        ::poll(&waiting, 1, milliseconds);
    } else {
        ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    }
}

core::Workers& reapers() {
    static core::Workers workers("Link opener");
    return workers;
}

}  // namespace

XdgURLOpener::XdgURLOpener(std::optional<fs::path> program, std::chrono::milliseconds handOffWait)
    : program_(std::move(program)), handOffWait_(handOffWait) {}

void XdgURLOpener::open(const core::URL& url) {
    const auto program = program_ ? program_ : findOnPath("xdg-open");
    if (!program) throw OpenFailure::error(url, core::L("xdg-open is not installed"));
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::shared_ptr<core::ChildProcess> child;
    try {
        child = core::ChildProcess::spawn(*program, {url.string()}, currentEnvironment(), devNull, devNull, devNull);
    } catch (const std::exception& failure) {
        if (devNull >= 0) ::close(devNull);
        throw OpenFailure::error(url, failure.what());
    }
    if (devNull >= 0) ::close(devNull);
    // A refusal comes within moments; without a desktop of its own xdg-open runs the program
    // it chose in the foreground, so one still running past the wait has handed the URL on.
    const auto deadline = std::chrono::steady_clock::now() + handOffWait_;
    // Slices of 50 ms let a cancelled task leave the loop long before the deadline.
    while (child->isRunning() && std::chrono::steady_clock::now() < deadline && !core::Task::isCancelled()) {
        waitForExit(*child, 50);
    }
    if (const auto status = child->terminationStatus()) {
        if (*status != 0 || child->wasSignaled()) {
            throw OpenFailure::error(url, child->wasSignaled() ? core::L("xdg-open was stopped")
                                                               : OpenFailure::reason(*status, url));
        }
        return;
    }
    // Reaped off the caller's thread and never killed early. At exit the wait ends and the
    // child is left to finish on its own.
    reapers().start("xdg-open wait", [child] {
        while (child->isRunning() && !core::Task::isCancelled()) waitForExit(*child, 100);
    });
}

void XdgURLOpener::openInBackground(const core::URL& url) {
    try {
        // The captured shared pointer keeps the opener alive until the worker is done, so the
        // object must already be owned by a shared_ptr.
        reapers().start("xdg-open", [self = shared_from_this(), url] {
            try {
                self->open(url);
            } catch (const core::Error&) {
                // Logged where it failed.
            }
        });
    } catch (const std::system_error&) {
        core::Log::shell().error("Cannot open a link: no thread to open it on");
    }
}

}  // namespace app
