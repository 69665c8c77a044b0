#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/RowReordering.hpp"

class QMimeData;
class QVBoxLayout;

namespace app {

class DesktopAppearance;

/// A vertical list of rows, identified by string ids, that the user reorders by dragging a row
/// into a gap between two others (an accent bar shows the gap) or, on a focused row, with
/// Alt+Up and Alt+Down. The list never reorders itself: it tells its owner the id and the gap
/// (normally for RowReordering::reordering), and the owner gives it the new ids. Only drags
/// started from its own rows are accepted. Main thread.
class ReorderableRows final : public QWidget {
    Q_OBJECT

  public:
    using RowFactory = std::function<QWidget*(const std::string& id)>;
    using PreviewTitle = std::function<QString(const std::string& id)>;
    using MoveHandler = std::function<void(const std::string& id, int gap)>;
    /// Runs a drag of `data` (owned by the runner) showing `preview`; returns when it ends.
    using DragRunner = std::function<void(QWidget* source, QMimeData* data, const QPixmap& preview)>;

    ReorderableRows(RowFactory row, PreviewTitle previewTitle, MoveHandler onMove,
                    DesktopAppearance& appearance, double dividerInset = 0, QWidget* parent = nullptr);

    /// The rows in display order (expected unique); rebuilds the rows.
    void setIds(std::vector<std::string> ids);
    const std::vector<std::string>& ids() const { return ids_; }
    /// The row widget of an id (the wrapper the list made around the owner's row).
    QWidget* rowWidget(const std::string& id) const;
    /// The gap the insertion bar shows, none while it is hidden.
    std::optional<int> insertionGap() const { return insertionGap_; }
    /// The bar's widget, for tests and pictures.
    QWidget& insertionBar() const { return *bar_; }
    const std::optional<std::string>& draggingID() const { return draggingID_; }

    /// Replaces how a drag is run (a nested QDrag loop by default); tests drive the drop
    /// events themselves.
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }

    /// The MIME type that marks a drag as one of this list's rows.
    static QString rowMimeType();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    class Row;
    std::vector<RowReordering::Span> rowSpans() const;
    int gapAt(double y) const;
    void showGap(std::optional<int> gap);
    void startDrag(const std::string& id);
    bool ownsDrag(const QMimeData* mime) const;
    void moveByKeyboard(const std::string& id, int step);

    RowFactory makeRow_;
    PreviewTitle previewTitle_;
    MoveHandler onMove_;
    DesktopAppearance& appearance_;
    double dividerInset_;
    DragRunner dragRunner_;
    std::vector<std::string> ids_;
    std::vector<QPointer<QWidget>> rows_;
    QVBoxLayout* layout_;
    QWidget* bar_;
    std::optional<int> insertionGap_;
    std::optional<std::string> draggingID_;
    // Tells the drags of this list apart from another list's.
    QByteArray token_;
};

}  // namespace app
