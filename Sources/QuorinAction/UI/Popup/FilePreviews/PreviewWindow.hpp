#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QWidget>

#include "Core/System/Workers.hpp"

namespace app {

class FilePreviewBody;
class FilePreviewLoad;

/// The preview window's widget: one file's preview, loaded on a worker. Escape and Space ask
/// to close it (`onCloseRequested`), as they would on the card. Main thread.
class PreviewWindow final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(std::shared_ptr<core::Workers::Launcher> launcher = nullptr);
    ~PreviewWindow() override;

    /// Starts showing the file; the window keeps its last content until the file's load ends.
    void showFile(const std::filesystem::path& file);
    FilePreviewBody& body() const { return *body_; }

    std::function<void()> onCloseRequested;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    FilePreviewBody* body_;
    std::unique_ptr<FilePreviewLoad> load_;
};

}  // namespace app
