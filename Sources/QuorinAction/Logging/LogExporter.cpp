/*
 * Packs the log files of a folder into a new zip archive, and shows that folder in the file
 * manager. exportLogs first flushes the running log sink, then lists and sorts the files, loads
 * libzip, makes a private folder, adds each file from memory and closes the archive, which is when
 * it is written. Failures in the archive steps are turned into LogExporterError, while a folder
 * that cannot be listed gives a plain core::Error. Archive handles and buffers are passed to
 * libzip under its ownership rules, so the order of the cleanup calls matters.
 */
#include "QuorinAction/Logging/LogExporter.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/System/Files.hpp"
#include "Core/System/SharedLibrary.hpp"
#include "Core/System/URL.hpp"
#include "QuorinAction/Logging/RotatingFileLogSink.hpp"
#include "QuorinAction/Platform/URLOpening.hpp"

namespace app {

namespace fs = std::filesystem;

// The error code follows the kind: 1 for a failed export, 2 for no files.
LogExporterError::LogExporterError(Kind kind, std::string description)
    : core::Error(LogExporter::errorDomain, kind == Kind::exportFailed ? 1 : 2, std::move(description)), kind_(kind) {}

LogExporterError LogExporterError::exportFailed(std::string message) {
    return LogExporterError(Kind::exportFailed, "Failed to export logs: " + message);
}

LogExporterError LogExporterError::noLogFilesFound() {
    return LogExporterError(Kind::noLogFilesFound, "No log files found to export.");
}

namespace {

// The libzip functions the export calls, each a member of `ZipLibrary` without its "zip_" prefix.
#define VELLOQ_ZIP_FUNCTIONS(X) \
    X(open)                     \
    X(close)                    \
    X(discard)                  \
    X(strerror)                 \
    X(error_init_with_code)     \
    X(error_strerror)           \
    X(error_fini)               \
    X(source_buffer)            \
    X(source_free)              \
    X(file_add)

// libzip, opened on the first export rather than with the application.
struct ZipLibrary {
// Makes one typed pointer per listed function; for open it reads "decltype(&::zip_open) open =
// nullptr;". A function added to the list gets its member here and its lookup below, so the two
// cannot drift apart.
#define VELLOQ_ZIP_MEMBER(name) decltype(&::zip_##name) name = nullptr;
    VELLOQ_ZIP_FUNCTIONS(VELLOQ_ZIP_MEMBER)
#undef VELLOQ_ZIP_MEMBER

    static const ZipLibrary& shared() {
        static const core::LoadedOnce<ZipLibrary> loaded([] {
            core::SharedLibrary library("libzip.so.4", LogExporter::errorDomain,
                                        "the archive library could not be loaded: ");
            ZipLibrary table;
// For open this becomes library.lookUp(table.open, "zip_open").
#define VELLOQ_ZIP_LOOKUP(name) library.lookUp(table.name, "zip_" #name);
            VELLOQ_ZIP_FUNCTIONS(VELLOQ_ZIP_LOOKUP)
#undef VELLOQ_ZIP_LOOKUP
            library.keep();
            return table;
        });
        return loaded.get();
    }
};

// A copy libzip owns and frees.
std::optional<std::pair<void*, std::size_t>> mallocCopy(const std::string& bytes) {
    // malloc(0) may return null, which would look like a lack of memory for an empty log, so at
    // least one byte is asked for. The true size is still what is returned. It has to be malloc,
    // as libzip releases the block with free.
    void* data = std::malloc(std::max<std::size_t>(bytes.size(), 1));
    if (!data) return std::nullopt;
    std::memcpy(data, bytes.data(), bytes.size());
    return std::make_pair(data, bytes.size());
}

// Returns a copy because the text belongs to the archive; call it before discard, which frees the
// archive.
std::string zipErrorText(const ZipLibrary& zip, zip_t* archive) {
    const char* text = archive ? zip.strerror(archive) : nullptr;
    return text ? text : "unknown error";
}

}  // namespace

std::string LogExporter::dateText(std::chrono::system_clock::time_point date) {
    const time_t seconds = std::chrono::system_clock::to_time_t(date);
    struct tm local {};
    localtime_r(&seconds, &local);
    char buffer[64];
    // There are no colons or spaces, so the text fits in a file name: 14:07:09 becomes "140709".
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

fs::path LogExporter::exportLogs(const fs::path& folder, std::chrono::system_clock::time_point date,
                                 const fs::path& temporaryDirectory) {
    // Comes before the listing so that lines the sink still holds can reach the files that are
    // read below.
    if (const auto& sink = RotatingFileLogSink::shared()) sink->flush();

    std::error_code error;
    // A missing folder is reported as having no logs rather than as a listing error.
    // symlink_status looks at the path itself, so a link with no target passes here and fails at
    // the listing.
    if (!fs::exists(fs::symlink_status(folder, error))) throw LogExporterError::noLogFilesFound();

    std::vector<fs::path> files;
    fs::directory_iterator it(folder, error);
    if (error) throw core::Error("Velloq.Files", error.value(), "Could not list " + folder.string() + ": " + error.message());
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) throw core::Error("Velloq.Files", error.value(), "Could not list " + folder.string() + ": " + error.message());
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        // Both ends of the name must fit: "velloq.1.log" is taken, "velloq.log.1" is not.
        if (!name.starts_with("velloq") || !name.ends_with(".log")) continue;
        // Only regular files: a symbolic link could point anywhere in the user's home.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        files.push_back(it->path());
    }
    // Directory order is unspecified; sorting by name gives the archive a stable order. It
    // compares characters, so "velloq.10.log" comes before "velloq.2.log".
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    if (files.empty()) throw LogExporterError::noLogFilesFound();

    const ZipLibrary* zipLibrary = nullptr;
    try {
        // Loaded only after files were found, so an empty folder gives its own error even where
        // libzip is not installed.
        zipLibrary = &ZipLibrary::shared();
    } catch (const core::Error& failure) {
        throw LogExporterError::exportFailed(failure.description());
    }
    const ZipLibrary& zip = *zipLibrary;

    // A fresh private folder per export: no other user can see, replace or pre-create the
    // archive, whatever the temporary folder's own permissions.
    try {
        core::files::createDirectories(temporaryDirectory, 0700);
    } catch (const core::Error& failure) {
        throw LogExporterError::exportFailed(failure.description());
    }
    std::string pattern = (temporaryDirectory / "velloq-logs-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder for this user only.
    // The string must therefore be writable, and it holds the real path from here on.
    if (!::mkdtemp(pattern.data())) throw LogExporterError::exportFailed(std::strerror(errno));
    const fs::path archivePath = fs::path(pattern) / ("Velloq-Logs-" + dateText(date) + ".zip");

    int zipError = 0;
    // ZIP_EXCL makes the open fail if the file already exists, so an existing archive is not added
    // to.
    zip_t* archive = zip.open(archivePath.c_str(), ZIP_CREATE | ZIP_EXCL, &zipError);
    if (!archive) {
        // A failed open leaves no archive to ask for its error, so the text is built from the
        // code. It is copied into a string before error_fini releases the details.
        zip_error_t details;
        zip.error_init_with_code(&details, zipError);
        const std::string message = zip.error_strerror(&details);
        zip.error_fini(&details);
        throw LogExporterError::exportFailed(message);
    }
    for (const auto& file : files) {
        // Read without following a link, so a link swapped in after the listing is skipped too.
        const auto contents = core::files::readRegularFile(file);
        // A file that can no longer be read is left out, and the export goes on with the others.
        if (!contents) continue;
        const auto bytes = mallocCopy(*contents);
        if (!bytes) throw LogExporterError::exportFailed("Out of memory.");
        // The final 1 hands the buffer to libzip, which frees it together with the source. If no
        // source is made, the buffer still belongs to this code and is freed here.
        zip_source_t* source = zip.source_buffer(archive, bytes->first, bytes->second, 1);
        if (!source) {
            std::free(bytes->first);
            const auto message = zipErrorText(zip, archive);
            zip.discard(archive);
            throw LogExporterError::exportFailed(message);
        }
        if (zip.file_add(archive, file.filename().c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // Only a successful file_add takes over the source. After a failure it must be
            // released here, and its buffer goes with it.
            zip.source_free(source);
            const auto message = zipErrorText(zip, archive);
            zip.discard(archive);
            throw LogExporterError::exportFailed(message);
        }
    }
    // The sources are read and the file is written only now, so the contents of all logs stay in
    // memory until this point. A failed close leaves the archive open, which is why discard has to
    // follow.
    if (zip.close(archive) != 0) {
        const auto message = zipErrorText(zip, archive);
        zip.discard(archive);
        throw LogExporterError::exportFailed(message);
    }
    // libzip writes no file for an archive without entries, so this catches the case where each
    // listed file was skipped.
    if (!fs::exists(archivePath, error)) throw LogExporterError::exportFailed("Zip archive was not created.");
    // A failure to narrow the permissions is ignored; the enclosing folder is already closed to
    // other users.
    fs::permissions(archivePath, fs::perms::owner_read | fs::perms::owner_write, error);
    return archivePath;
}

// Creates the folder first if it is missing, so that there is something to show before any log was
// written. Errors of the opener itself reach the caller.
void LogExporter::showLogsInFileManager(const fs::path& directory, URLOpening& opener) {
    std::error_code error;
    if (!fs::exists(directory, error)) {
        try {
            core::files::createDirectories(directory, 0700);
        } catch (...) {
            // Ignored: the file manager is asked to show the path anyway.
        }
    }
    opener.open(core::URL::fileURL(directory));
}

}  // namespace app
