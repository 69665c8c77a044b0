/*
 * Serves a flat vector of icon strings to a Qt view; a list equal to the current one is dropped
 * before the reset, so the view keeps its selection and scroll position.
 */
#include "QuorinAction/UI/Preferences/ItemModels/IconGridModel.hpp"

namespace app {

void IconGridModel::setIcons(std::vector<std::string> icons) {
    if (icons == icons_) return;
    beginResetModel();
    icons_ = std::move(icons);
    endResetModel();
}

std::string IconGridModel::iconAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    return icons_[static_cast<std::size_t>(index.row())];
}

int IconGridModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so rows are counted only under the invalid root parent.
    return parent.isValid() ? 0 : static_cast<int>(icons_.size());
}

QVariant IconGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(iconAt(index));
        default:
            return {};
    }
}

}  // namespace app
