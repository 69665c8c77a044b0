#pragma once

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/SettingsSidebarRow.hpp"

namespace app {

/// The sidebar's list as Qt shows it: the system rows, the "Actions" and "Installed" groups
/// under their headers (each only while it has a visible row), or the "No Results" line. It
/// filters and splits the rows it is given and decides nothing else. Main thread.
class SidebarItemModel final : public QAbstractListModel {
    Q_OBJECT

public:
    struct Header {
        std::string text;
    };
    struct NoResults {};
    using Item = std::variant<SettingsSidebarRow, Header, NoResults>;

    enum Role { ItemKindRole = Qt::UserRole + 1, PageIDRole, DisabledRole };
    enum class Kind { row, header, noResults };

    using QAbstractListModel::QAbstractListModel;

    /// Rebuilds the list from both row lists and the query.
    void setRows(const std::vector<SettingsSidebarRow>& systemRows, const std::vector<SettingsSidebarRow>& extensionRows,
                 const std::string& query);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Item* item(const QModelIndex& index) const;
    const SettingsSidebarRow* row(const QModelIndex& index) const;
    /// The index of the row that opens `page`; invalid when no visible row does.
    QModelIndex indexOf(const SettingsPage& page) const;

private:
    std::vector<Item> items_;
};

}  // namespace app
