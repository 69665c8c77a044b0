/*
 * Turns a failed attempt to open a link or file into an error for the user, with reason()
 * explaining the exit status, subject() naming the target and error() logging and joining the two.
 */
#include "QuorinAction/Links/OpenFailure.hpp"

#include <filesystem>

#include "Core/Actions/ActionError.hpp"
#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"

namespace app {

std::string OpenFailure::subject(const core::URL& url) {
    if (url.isFileURL()) {
        const auto name = std::filesystem::path(url.path()).filename().string();
        // A path that ends in a slash, such as "/tmp/", has no file name, so the whole path is
        // shown.
        return name.empty() ? url.path() : "“" + name + "”";
    }
    // Links without a host fall through to their scheme: "mailto:x" gives "mailto link".
    if (const auto host = url.host(); host && !host->empty()) return *host;
    return url.scheme() + core::L(" link");
}

std::string OpenFailure::reason(std::int32_t exitStatus, const core::URL& url) {
    // xdg-open: 1 bad arguments, 2 no such file, 3 no program for it, 4 its program failed,
    // 5 not readable.
    switch (exitStatus) {
        case 1:
            return core::L("xdg-open refused it");
        case 2:
            return core::L("The file does not exist");
        case 3: {
            if (!url.isFileURL()) return core::L("No application opens ") + url.scheme() + core::L(" links");
            // The extension keeps its dot, giving "No application opens .ics files"; names like
            // "README" or ".profile" have none.
            const auto extension = std::filesystem::path(url.path()).extension().string();
            if (extension.empty()) return core::L("No application opens this kind of file");
            return core::L("No application opens ") + extension + core::L(" files");
        }
        case 4:
            return core::L("Its application failed to open it");
        case 5:
            return core::L("No permission to read the file");
        default:
            return core::L("xdg-open ended with status ") + std::to_string(exitStatus);
    }
}

core::Error OpenFailure::error(const core::URL& url, const std::string& reason) {
    core::Log::resultHandler().error("Could not open {}: {}", url.string(), core::pub(reason));
    return core::Error(std::string(core::actionErrorDomain), 1, reason + " (" + subject(url) + ")");
}

}  // namespace app
