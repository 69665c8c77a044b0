#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <optional>
#include <unordered_map>

#include "QuorinAction/UI/Preferences/Model/Outline/OutlineDropPolicy.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineNode.hpp"

namespace app {

/// The Actions outline's tree as a Qt item model: one column, a row per node, the node's
/// shown title as its text. It translates and decides nothing: the switch's state is read and
/// written through the functions it is given, live at every read, so switching never resets
/// it; drags write every dragged row's id (in row order) as one JSON array of the private drag
/// type, and drops are handed, as an outline drop target, to the functions it is given. Main
/// thread.
class OutlineItemModel final : public QAbstractItemModel {
    Q_OBJECT

  public:
    /// The node behind an index, as a `const OutlineNode*` in a quintptr.
    static constexpr int nodeRole = Qt::UserRole + 1;

    struct Switches {
        std::function<bool(const OutlineNode&)> isOn;
        std::function<void(const OutlineNode&, bool)> setOn;
    };

    /// Qt's drop positions as the drop rules take them: onto a row (row -1 under it), between
    /// a row's children (the row under `parent`), or between the top-level rows (an invalid
    /// parent; row -1, a drop on the empty viewport, is the end).
    struct Drops {
        std::function<bool(const OutlineNode&)> canDrag;
        std::function<bool(const std::vector<std::string>&, OutlineDropTarget)> canDrop;
        std::function<bool(const std::vector<std::string>&, OutlineDropTarget)> drop;
    };

    explicit OutlineItemModel(Switches switches, QObject* parent = nullptr);
    void setDrops(Drops drops) { drops_ = std::move(drops); }

    /// Replaces the tree (a reset).
    void setTree(OutlineTree tree);
    const OutlineTree& tree() const { return tree_; }
    static const OutlineNode* node(const QModelIndex& index);
    /// The index of the shown node with this id; invalid when none.
    QModelIndex indexOf(const std::string& id) const;
    /// Tells the views that every row's switch may read differently now (no reset).
    void switchesChanged();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    /// The dragged ids a drag's data holds (empty when it holds none of ours).
    static std::vector<std::string> draggedIDs(const QMimeData* mime);
    OutlineDropTarget dropTarget(int row, const QModelIndex& parent) const;

  private:
    struct Place {
        const OutlineNode* parent;
        int row;
        std::size_t rank;  // place in the tree's row order
    };
    void indexTree(const std::vector<OutlineNodePtr>& nodes, const OutlineNode* parent);
    const std::vector<OutlineNodePtr>& childrenOf(const QModelIndex& parent) const;

    Switches switches_;
    Drops drops_;
    OutlineTree tree_;
    std::unordered_map<const OutlineNode*, Place> places_;
    std::unordered_map<std::string, const OutlineNode*> byID_;
};

}  // namespace app
