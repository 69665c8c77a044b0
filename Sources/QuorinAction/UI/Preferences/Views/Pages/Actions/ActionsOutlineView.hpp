#pragma once

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

class QMimeData;

namespace app {

class DesktopAppearance;
class OutlineItemModel;

/// What a row's controls do.
struct OutlineRowCommands {
    /// The row's "enabled" switch (an action's, or a package header's).
    std::function<BoolBinding(const OutlineNode&)> binding;
    /// The chevron: the action's settings.
    std::function<void(const OutlineNode&)> configure;
    /// A header's trash button: uninstalls the package after a confirmation.
    std::function<void(const OutlineNode&)> uninstall;
};

/// Paints every row of the outline (icon, title dimmed while off, the red gate note, the
/// switch, the chevron or a header's trash button) and takes clicks on the switch, chevron and
/// trash: no widget per row.
class OutlineRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int rowHeight = 40;
    enum class Part { none, gateNote, toggle, chevron, trash };

    OutlineRowDelegate(OutlineRowCommands commands, DesktopAppearance& appearance,
                       std::filesystem::path customIconsDirectory, QObject* parent = nullptr);

    /// Which control lies at `point` of a row drawn in `rect`.
    Part partAt(const OutlineNode& node, const QRect& rect, const QPoint& point) const;
    QRect partRect(const OutlineNode& node, const QRect& rect, Part part) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    std::optional<std::string> gateNote(const OutlineNode& node) const;

    OutlineRowCommands commands_;
    DesktopAppearance& appearance_;
    std::filesystem::path customIconsDirectory_;
};

/// The outline of the whole catalogue: 40-pixel rows indented 18 per level, several rows
/// selectable, the row under the pointer highlighted. Space flips the current row's switch,
/// Return or a double click opens the row, Left and Right collapse and expand. Rows drag
/// through the model's MIME functions; while a drag hovers, the place the drop rules would land
/// it shows as an insertion line or a highlighted row. A secondary click (or the Menu key, or
/// Shift+F10) opens the row's context menu; Ctrl+D duplicates the selection. The coordinator
/// decides what it shows; this view only tells it what the user did. Main thread.
class ActionsOutlineTableView final : public QTreeView, public OutlineViewPort {
    Q_OBJECT

  public:
    ActionsOutlineTableView(ActionsOutlineCoordinator& coordinator, OutlineRowCommands commands,
                            DesktopAppearance& appearance, std::filesystem::path customIconsDirectory,
                            QWidget* parent = nullptr);
    ~ActionsOutlineTableView() override;

    OutlineItemModel& outlineModel() const { return *model_; }
    OutlineRowDelegate& rowDelegate() const { return *delegate_; }
    /// Repaints the switches after a disabled set or the AI switch changed elsewhere.
    void refreshSwitches();
    int hoveredRow() const;
    /// Where the hovering drag would land, none while no drag hovers or it would be refused.
    const std::optional<OutlineDropTarget>& dropLanding() const { return landing_; }
    /// The drop Qt's positions propose under a viewport point: (row -1, item) onto an item,
    /// (row, parent) above or below one, (-1, invalid) over empty space.
    std::pair<int, QModelIndex> proposedDrop(const QPoint& point) const;
    /// The open context menu, none while closed.
    QMenu* contextMenu() const { return menu_; }
    /// Opens the context menu of a row at a global point; no menu for no row or no items.
    void openContextMenu(const QModelIndex& index, const QPoint& globalPoint);

    /// Runs a drag of `data` (owned by the runner) showing `preview`; returns when it ends.
    using DragRunner = std::function<void(QMimeData* data, const QPixmap& preview)>;
    /// Replaces how a drag is run (a nested QDrag loop by default); tests send the drag's
    /// events themselves.
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }
    /// A drag of these rows runs now: only such a drag is taken.
    bool isDragging() const { return dragging_; }

    using QTreeView::expand;

    // OutlineViewPort
    void reload(const OutlineTree& tree) override;
    void expand(const std::string& rootID) override;
    std::set<std::string> selectedRowIDs() const override;
    void select(const std::set<std::string>& ids) override;

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    void setHovered(const QModelIndex& index);
    /// The selected rows top to bottom, or `fallback` alone.
    std::vector<const OutlineNode*> commandRows(const OutlineNode& fallback) const;
    void duplicateSelection();
    void paintLanding(QPainter& painter) const;
    void setLanding(std::optional<OutlineDropTarget> landing);

    ActionsOutlineCoordinator& coordinator_;
    DesktopAppearance& appearance_;
    OutlineItemModel* model_;
    OutlineRowDelegate* delegate_;
    QPersistentModelIndex hovered_;
    bool reloading_ = false;
    std::optional<OutlineDropTarget> landing_;
    QPointer<QMenu> menu_;
    DragRunner dragRunner_;
    bool dragging_ = false;
};

}  // namespace app
