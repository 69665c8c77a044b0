#include "QuorinAction/Links/XdgURLOpener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "Core/Extensions/ChildProcess.hpp"
#include "Core/Log.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/Workers.hpp"

extern char** environ;

namespace app {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    for (const auto& folder : core::text::split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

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

core::Workers& reapers() {
    static core::Workers workers("Link opener");
    return workers;
}

}  // namespace

XdgURLOpener::XdgURLOpener(std::optional<fs::path> program) : program_(std::move(program)) {}

void XdgURLOpener::open(const core::URL& url) {
    const auto program = program_ ? program_ : findOnPath("xdg-open");
    if (!program) {
        core::Log::shell().error("Cannot open a link: xdg-open is not installed");
        return;
    }
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    try {
        auto child = core::ChildProcess::spawn(*program, {url.string()}, currentEnvironment(), devNull, devNull, devNull);
        // xdg-open returns once it handed the URL on; wait for it off the caller's thread so
        // the child is reaped and never killed early. At exit the wait ends and the child is left
        // to finish on its own.
        reapers().start("xdg-open wait", [child] {
            while (child->isRunning() && !core::Task::isCancelled()) {
                if (child->exitDescriptor() >= 0) {
                    pollfd waiting{child->exitDescriptor(), POLLIN, 0};
                    ::poll(&waiting, 1, 100);
                } else {
                    ::usleep(50'000);
                }
            }
        });
    } catch (const std::exception& failure) {
        core::Log::shell().error("Cannot open a link: {}", core::pub(std::string(failure.what())));
    }
    if (devNull >= 0) ::close(devNull);
}

}  // namespace app
