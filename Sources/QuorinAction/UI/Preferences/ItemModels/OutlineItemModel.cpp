/*
 * Presents a tree of nodes through Qt's index interface, with the raw node pointer stored in each
 * index. setTree fills two maps beside the tree, one from node to parent, row and rank and one
 * from id to node, and parent, indexOf and mimeData answer from them instead of searching. Check
 * states and drag decisions go out through the functions the caller supplied, and a missing
 * function turns its feature off. Node pointers and indexes belong to the current tree, so they
 * must not be kept across a reset.
 */
#include "QuorinAction/UI/Preferences/ItemModels/OutlineItemModel.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include <algorithm>

namespace app {

OutlineItemModel::OutlineItemModel(Switches switches, QObject* parent)
    : QAbstractItemModel(parent), switches_(std::move(switches)) {}

void OutlineItemModel::setTree(OutlineTree tree) {
    beginResetModel();
    tree_ = std::move(tree);
    // Both maps hold raw pointers into the tree just replaced, so they are emptied and refilled
    // before endResetModel lets the views ask for parents again.
    places_.clear();
    byID_.clear();
    indexTree(tree_, nullptr);
    endResetModel();
}

void OutlineItemModel::indexTree(const std::vector<OutlineNodePtr>& nodes, const OutlineNode* parent) {
    for (std::size_t row = 0; row < nodes.size(); ++row) {
        const auto* node = nodes[row].get();
        // The rank is the map's size before this insertion, which numbers nodes depth first: for A
        // with children B and C, followed by D, the ranks are 0, 1, 2 and 3.
        places_.emplace(node, Place{parent, static_cast<int>(row), places_.size()});
        // With a duplicate id the first node in row order keeps the entry, so indexOf never
        // returns the later one.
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
    // Both maps are filled together, so the lookup by node succeeds; the index carries the same
    // pointer as one from index() and compares equal to it.
    return createIndex(places_.at(found->second).row, 0, const_cast<OutlineNode*>(found->second));
}

void OutlineItemModel::switchesChanged() {
    // Every row of every level: the disabled sets touch members and commands too.
    std::function<void(const QModelIndex&)> touch = [&](const QModelIndex& parent) {
        const int rows = rowCount(parent);
        if (rows == 0) return;
        // A dataChanged range may span only siblings, so each level sends its own signal before
        // its children are visited.
        emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::CheckStateRole});
        for (int row = 0; row < rows; ++row) touch(index(row, 0, parent));
    };
    touch({});
}

const std::vector<OutlineNodePtr>& OutlineItemModel::childrenOf(const QModelIndex& parent) const {
    const auto* n = node(parent);
    // The invalid index stands for the root, whose children are the top-level nodes.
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
    // Throws for a node that is not in the current tree, so the child index must date from after
    // the last reset.
    const auto* parentNode = places_.at(n).parent;
    if (!parentNode) return {};
    // The row is the parent's own place among its siblings, not the child's row.
    return createIndex(places_.at(parentNode).row, 0, const_cast<OutlineNode*>(parentNode));
}

int OutlineItemModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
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
            // Without a reader the role yields no value, and the view draws no check box.
            if (!switches_.isOn) return {};
            return switches_.isOn(*n) ? Qt::Checked : Qt::Unchecked;
        case nodeRole:
            // The address travels as a plain number, which the receiver casts back; it is good
            // only until the next setTree.
            return QVariant::fromValue(reinterpret_cast<quintptr>(n));
        default:
            return {};
    }
}

bool OutlineItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto* n = node(index);
    if (!n || role != Qt::CheckStateRole || !switches_.setOn) return false;
    // Only the fully checked value switches on; a partially checked one counts as off.
    switches_.setOn(*n, value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags OutlineItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every row accepts drops as far as the flags go; canDropMimeData then judges the actual
    // target.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDropEnabled;
    if (const auto* n = node(index); n && drops_.canDrag && drops_.canDrag(*n)) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

namespace {
QString actionDragType() { return QString::fromUtf8(kActionDragType.data(), static_cast<qsizetype>(kActionDragType.size())); }
}  // namespace

QStringList OutlineItemModel::mimeTypes() const { return {actionDragType()}; }

QMimeData* OutlineItemModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<const OutlineNode*> nodes;
    for (const auto& index : indexes) {
        const auto* n = node(index);
        // canDrag is asked again here because a selection can mix draggable and fixed rows; the
        // search keeps a node from being carried twice.
        if (n && drops_.canDrag && drops_.canDrag(*n) && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
            nodes.push_back(n);
    }
    // A null result makes the view start no drag at all.
    if (nodes.empty()) return nullptr;
    // The selection's order is the order it was made in; a drag carries the rows top to bottom.
    std::sort(nodes.begin(), nodes.end(), [this](auto* a, auto* b) { return places_.at(a).rank < places_.at(b).rank; });
    QJsonArray ids;
    for (const auto* n : nodes) ids.append(QString::fromStdString(n->id));
    // The caller takes ownership of the returned object.
    auto* mime = new QMimeData;
    mime->setData(mimeTypes().front(), QJsonDocument(ids).toJson(QJsonDocument::Compact));
    return mime;
}

std::vector<std::string> OutlineItemModel::draggedIDs(const QMimeData* mime) {
    std::vector<std::string> ids;
    const QString type = actionDragType();
    if (!mime || !mime->hasFormat(type)) return ids;
    const auto document = QJsonDocument::fromJson(mime->data(type));
    // Data that is not a JSON array gives an empty array here, so malformed input ends as an empty
    // list, which both drop methods refuse.
    for (const auto& value : document.array()) {
        if (value.isString()) ids.push_back(value.toString().toStdString());
    }
    return ids;
}

OutlineDropTarget OutlineItemModel::dropTarget(int row, const QModelIndex& parent) const {
    const auto* n = node(parent);
    // With three top-level rows, a drop on the empty viewport becomes position 3 under no node; a
    // drop onto a row keeps its -1 together with that node.
    if (!n && row < 0) return {nullptr, static_cast<int>(tree_.size())};
    return {n, row};
}

bool OutlineItemModel::canDropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) const {
    if (action != Qt::MoveAction || !drops_.canDrop) return false;
    const auto ids = draggedIDs(mime);
    // The same ids and target are worked out again in dropMimeData, so the answer given while
    // hovering and the final drop rest on the same input.
    return !ids.empty() && drops_.canDrop(ids, dropTarget(row, parent));
}

bool OutlineItemModel::dropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent) {
    if (action != Qt::MoveAction || !drops_.drop) return false;
    const auto ids = draggedIDs(mime);
    // The drop rebuilds the tree through Core, which resets this model: nothing here is read after.
    return !ids.empty() && drops_.drop(ids, dropTarget(row, parent));
}

}  // namespace app
