#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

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
/// Return or a double click opens the row, Left and Right collapse and expand. The coordinator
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

  private:
    void setHovered(const QModelIndex& index);

    ActionsOutlineCoordinator& coordinator_;
    DesktopAppearance& appearance_;
    OutlineItemModel* model_;
    OutlineRowDelegate* delegate_;
    QPersistentModelIndex hovered_;
    bool reloading_ = false;
};

}  // namespace app
