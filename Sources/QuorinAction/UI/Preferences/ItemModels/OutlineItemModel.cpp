#include "QuorinAction/UI/Preferences/ItemModels/OutlineItemModel.hpp"

namespace app {

OutlineItemModel::OutlineItemModel(Switches switches, QObject* parent)
    : QAbstractItemModel(parent), switches_(std::move(switches)) {}

void OutlineItemModel::setTree(OutlineTree tree) {
    beginResetModel();
    tree_ = std::move(tree);
    places_.clear();
    byID_.clear();
    indexTree(tree_, nullptr);
    endResetModel();
}

void OutlineItemModel::indexTree(const std::vector<OutlineNodePtr>& nodes, const OutlineNode* parent) {
    for (std::size_t row = 0; row < nodes.size(); ++row) {
        const auto* node = nodes[row].get();
        places_.emplace(node, Place{parent, static_cast<int>(row)});
        byID_.try_emplace(node->id, node);
        indexTree(node->children, node);
    }
}

const OutlineNode* OutlineItemModel::node(const QModelIndex& index) {
    return index.isValid() ? static_cast<const OutlineNode*>(index.internalPointer()) : nullptr;
}

QModelIndex OutlineItemModel::indexOf(const std::string& id) const {
    const auto found = byID_.find(id);
    if (found == byID_.end()) return {};
    return createIndex(places_.at(found->second).row, 0, const_cast<OutlineNode*>(found->second));
}

void OutlineItemModel::switchesChanged() {
    // Every row of every level: the disabled sets touch members and commands too.
    std::function<void(const QModelIndex&)> touch = [&](const QModelIndex& parent) {
        const int rows = rowCount(parent);
        if (rows == 0) return;
        emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::CheckStateRole});
        for (int row = 0; row < rows; ++row) touch(index(row, 0, parent));
    };
    touch({});
}

const std::vector<OutlineNodePtr>& OutlineItemModel::childrenOf(const QModelIndex& parent) const {
    const auto* n = node(parent);
    return n ? n->children : tree_;
}

QModelIndex OutlineItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const auto& children = childrenOf(parent);
    if (static_cast<std::size_t>(row) >= children.size()) return {};
    return createIndex(row, 0, const_cast<OutlineNode*>(children[static_cast<std::size_t>(row)].get()));
}

QModelIndex OutlineItemModel::parent(const QModelIndex& child) const {
    const auto* n = node(child);
    if (!n) return {};
    const auto* parentNode = places_.at(n).parent;
    if (!parentNode) return {};
    return createIndex(places_.at(parentNode).row, 0, const_cast<OutlineNode*>(parentNode));
}

int OutlineItemModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(childrenOf(parent).size());
}

int OutlineItemModel::columnCount(const QModelIndex&) const { return 1; }

bool OutlineItemModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant OutlineItemModel::data(const QModelIndex& index, int role) const {
    const auto* n = node(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(n->title);
        case Qt::CheckStateRole:
            if (!switches_.isOn) return {};
            return switches_.isOn(*n) ? Qt::Checked : Qt::Unchecked;
        case nodeRole:
            return QVariant::fromValue(reinterpret_cast<quintptr>(n));
        default:
            return {};
    }
}

bool OutlineItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto* n = node(index);
    if (!n || role != Qt::CheckStateRole || !switches_.setOn) return false;
    switches_.setOn(*n, value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags OutlineItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace app
