#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoad.hpp"

#include <mutex>

#include <QThreadPool>

#include "Core/System/BackgroundScheduling.hpp"

namespace app {

namespace {

// Qt's image scaling spreads a large image over its global pool, whose threads are made by the
// first thread that needs them and would inherit a batch decode's policy, keeping it for the
// work of everyone after. Made at an explicit normal priority, they are normal whoever starts
// them (the policy only: a nice value is inherited as before).
void keepPoolThreadsNormal() {
    static std::once_flag once;
    std::call_once(once, [] { QThreadPool::globalInstance()->setThreadPriority(QThread::NormalPriority); });
}

}  // namespace

FilePreviewLoad::FilePreviewLoad(std::shared_ptr<core::Workers::Launcher> launcher, FilePreviewLoader::Limits limits)
    : limits_(limits), workers_("File preview", std::move(launcher)) {}

void FilePreviewLoad::start(const std::filesystem::path& file, core::FileOutputKind kind, Apply apply) {
    keepPoolThreadsNormal();
    workers_.newSession();
    file_ = file;
    const auto limits = limits_;
    workers_.start<FilePreviewMetadata>(
        "File preview",
        [file, kind, limits] {
            // A large image decodes for tens of milliseconds beside a card being shown: on a
            // shared core it waits for the main thread's turn rather than preempting it.
            const core::BackgroundScheduling background;
            return FilePreviewLoader::load(file, kind, limits);
        },
        [this, file, apply = std::move(apply)](FilePreviewMetadata metadata) {
            // Delivered only while this load is the latest (the workers' session guarantees it).
            if (file_ == file) apply(file, std::move(metadata));
        });
}

void FilePreviewLoad::cancel() {
    workers_.newSession();
    file_.reset();
}

}  // namespace app
