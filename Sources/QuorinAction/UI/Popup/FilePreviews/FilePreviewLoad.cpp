#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoad.hpp"

namespace app {

FilePreviewLoad::FilePreviewLoad(std::shared_ptr<core::Workers::Launcher> launcher, FilePreviewLoader::Limits limits)
    : limits_(limits), workers_("File preview", std::move(launcher)) {}

void FilePreviewLoad::start(const std::filesystem::path& file, core::FileOutputKind kind, Apply apply) {
    workers_.newSession();
    file_ = file;
    const auto limits = limits_;
    workers_.start<FilePreviewMetadata>(
        "File preview", [file, kind, limits] { return FilePreviewLoader::load(file, kind, limits); },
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
