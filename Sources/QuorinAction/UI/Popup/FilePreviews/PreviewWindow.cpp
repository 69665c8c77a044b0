/*
 * Hosts one file preview body in a top-level window and feeds it from a loader the window owns.
 * Showing a file hands it to the body twice: at once without metadata, then again when the load
 * reports back. The close keys and the window manager's close both go through the same optional
 * callback.
 */
#include "QuorinAction/UI/Popup/FilePreviews/PreviewWindow.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"

#include "Core/Actions/FileOutputPayload.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewBody.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoad.hpp"

namespace app {

PreviewWindow::PreviewWindow(std::shared_ptr<core::Workers::Launcher> launcher)
    : QWidget(nullptr, Qt::Window), body_(new FilePreviewBody(this)),
      load_(std::make_unique<FilePreviewLoad>(std::move(launcher))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body_);
    resize(640, 520);
    setWindowTitle(QString::fromStdString(core::L("Preview")));
}

// Defined here because the header only forward-declares FilePreviewLoad, and unique_ptr needs the
// complete type to delete it.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::showFile(const std::filesystem::path& file) {
    const core::FileOutputPayload payload(file);
    const auto kind = payload.kind();
    setWindowTitle(QString::fromStdString(payload.displayName()));
    body_->display(payload, kind, std::nullopt);
    load_->start(file, kind, [this, payload, kind](const std::filesystem::path&, FilePreviewMetadata metadata) {
        body_->display(payload, kind, metadata);
    });
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        if (onCloseRequested) onCloseRequested();
        // Accepted even when no callback is set, so neither key reaches QWidget's own handling.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close forgets the file too.
    if (onCloseRequested) onCloseRequested();
    event->accept();
}

}  // namespace app
