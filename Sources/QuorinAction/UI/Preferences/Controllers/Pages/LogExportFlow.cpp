/*
 * Runs a log export from start to finish in one blocking call: make a temporary archive, ask for a
 * destination, copy it beside the target, rename it into place. Errors derived from std::exception
 * become a failed outcome instead of reaching the caller.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/LogExportFlow.hpp"

#include <exception>
#include <system_error>

#include "Core/Log.hpp"
#include "Core/System/UUID.hpp"

namespace app {

namespace fs = std::filesystem;

LogExportFlow::LogExportFlow(Ports ports) : ports_(std::move(ports)) {
    if (!ports_.copy) {
        ports_.copy = [](const fs::path& from, const fs::path& to) { fs::copy_file(from, to); };
    }
}

LogExportFlow::Outcome LogExportFlow::run() {
    // A modal dialog can keep events flowing, so a second call may arrive while the first is still
    // waiting for an answer.
    if (isExporting_.get()) return {};
    isExporting_.set(true);
    Outcome outcome;
    try {
        const fs::path archive = ports_.makeArchive();
        // The archive lives in a folder of its own: both go whatever happens next.
        const auto removeArchive = [&archive] {
            // The error_code overloads do not throw on file system errors, so cleanup cannot
            // replace the error being rethrown below.
            std::error_code ignored;
            fs::remove(archive, ignored);
            fs::remove(archive.parent_path(), ignored);  // only when empty
        };
        try {
            const auto destination = ports_.chooseDestination(archive.filename().string());
            // On Cancel the outcome keeps its default kind, `cancelled`.
            if (destination) outcome = place(archive, *destination);
        } catch (...) {
            removeArchive();
            throw;
        }
        removeArchive();
    } catch (const std::exception& error) {
        outcome = {.kind = Outcome::Kind::failed, .destination = {}, .message = error.what()};
    }
    if (outcome.kind == Outcome::Kind::failed) core::Log::shell().error("Exporting the logs failed");
    isExporting_.set(false);
    return outcome;
}

LogExportFlow::Outcome LogExportFlow::place(const fs::path& archive, const fs::path& destination) {
    // A hidden sibling of the target, so the rename stays on one file system.
    const fs::path partial = destination.parent_path() / ("." + destination.filename().string() + "." + core::makeUUID() + ".part");
    try {
        ports_.copy(archive, partial);
        fs::rename(partial, destination);
    } catch (const fs::filesystem_error& error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return {.kind = Outcome::Kind::failed, .destination = {}, .message = error.code().message()};
    }
    return {.kind = Outcome::Kind::saved, .destination = destination, .message = {}};
}

}  // namespace app
