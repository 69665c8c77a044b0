#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <optional>
#include <unordered_map>

#include "QuorinAction/UI/Preferences/Model/Outline/OutlineNode.hpp"

namespace app {

/// The Actions outline's tree as a Qt item model: one column, a row per node, the node's
/// shown title as its text. It translates and decides nothing: the switch's state is read and
/// written through the functions it is given, live at every read, so switching never resets
/// it. Main thread.
class OutlineItemModel final : public QAbstractItemModel {
    Q_OBJECT

  public:
    /// The node behind an index, as a `const OutlineNode*` in a quintptr.
    static constexpr int nodeRole = Qt::UserRole + 1;

    struct Switches {
        std::function<bool(const OutlineNode&)> isOn;
        std::function<void(const OutlineNode&, bool)> setOn;
    };

    explicit OutlineItemModel(Switches switches, QObject* parent = nullptr);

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

  private:
    struct Place {
        const OutlineNode* parent;
        int row;
    };
    void indexTree(const std::vector<OutlineNodePtr>& nodes, const OutlineNode* parent);
    const std::vector<OutlineNodePtr>& childrenOf(const QModelIndex& parent) const;

    Switches switches_;
    OutlineTree tree_;
    std::unordered_map<const OutlineNode*, Place> places_;
    std::unordered_map<std::string, const OutlineNode*> byID_;
};

}  // namespace app
