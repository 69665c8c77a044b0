#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Core/Actions/FileOutputKind.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoader.hpp"

namespace app {

/// One view's preview loads: each on a worker, its result applied on the main queue, and only
/// the latest: a load that finishes after another was started (the view's file changed) is
/// dropped. Destroying it drops any load on its way. Main thread.
class FilePreviewLoad final {
public:
    using Apply = std::function<void(const std::filesystem::path& file, FilePreviewMetadata metadata)>;

    explicit FilePreviewLoad(std::shared_ptr<core::Workers::Launcher> launcher = nullptr,
                             FilePreviewLoader::Limits limits = {});

    /// The file of the latest load.
    const std::optional<std::filesystem::path>& file() const { return file_; }

    void start(const std::filesystem::path& file, core::FileOutputKind kind, Apply apply);
    /// Drops the load on its way, if any.
    void cancel();

private:
    FilePreviewLoader::Limits limits_;
    std::optional<std::filesystem::path> file_;
    core::Workers workers_;  // last: cancels before the rest goes
};

}  // namespace app
