#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QWidget>

#include "Core/Actions/FileOutputPayload.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewMetadata.hpp"

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace app {

/// The preview of one result file, by what is known of it: a busy note while loading, the
/// image, the PDF's first page, the text (noting a cut), or the generic body (icon, name, type,
/// size, and optionally a Preview button). Images are scaled to fit and never enlarged. It is a
/// drag source offering the file as "text/uri-list" (and the decoded image when there is one),
/// never the file's bytes. Main thread.
class FilePreviewBody final : public QWidget {
    Q_OBJECT

public:
    enum class Shown { loading, image, pdf, text, generic };

    explicit FilePreviewBody(QWidget* parent = nullptr);

    /// Shows `file` as `kind` with what a load found (none while it runs). A new file keeps the
    /// last facts until its own load finishes, as the card expects.
    void display(const core::FileOutputPayload& file, core::FileOutputKind kind,
                 const std::optional<FilePreviewMetadata>& metadata);
    /// Takes effect at the next `display`.
    void setColors(QColor name, QColor secondary, bool dark);
    /// Whether the generic body offers its Preview button, and what it does.
    void setPreviewAction(std::function<void()> onPreview);

    Shown shown() const { return shown_; }
    /// The label texts shown, for tests and accessibility.
    QString caption() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void clear();

    std::optional<core::FileOutputPayload> file_;
    core::FileOutputKind kind_ = core::FileOutputKind::other;
    std::optional<FilePreviewMetadata> metadata_;
    std::function<void()> onPreview_;
    QColor name_;
    QColor secondary_;
    bool dark_ = false;
    Shown shown_ = Shown::loading;
    QString caption_;
    QVBoxLayout* layout_;
    QPoint pressPoint_;
    bool pressed_ = false;
};

}  // namespace app
