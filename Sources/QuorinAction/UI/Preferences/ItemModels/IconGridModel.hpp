#pragma once

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace app {

/// A grid's icon strings as a flat list: one row per icon, its string as the display text,
/// tooltip and accessible text. Decides nothing; the view's delegate draws each cell when it
/// shows, so images are read only for the cells in view.
class IconGridModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit IconGridModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    /// Replaces the list (a reset only when it differs).
    void setIcons(std::vector<std::string> icons);
    const std::vector<std::string>& icons() const { return icons_; }
    std::string iconAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<std::string> icons_;
};

}  // namespace app
