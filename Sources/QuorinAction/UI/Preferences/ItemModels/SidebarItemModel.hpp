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
    using Item = std::variant<const SettingsSidebarRow*, Header, NoResults>;

    enum Role { ItemKindRole = Qt::UserRole + 1, PageIDRole, DisabledRole };
    enum class Kind { row, header, noResults };

    using QAbstractListModel::QAbstractListModel;

    /// Takes both row lists (the extension rows in display order) and lists them for `query`.
    void setRows(std::vector<SettingsSidebarRow> systemRows, std::vector<SettingsSidebarRow> extensionRows,
                 const std::string& query);
    /// Lists the same rows for another query (each keystroke).
    void setQuery(const std::string& query);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Item* item(const QModelIndex& index) const;
    const SettingsSidebarRow* row(const QModelIndex& index) const;
    /// The index of the row that opens `page`; invalid when no visible row does.
    QModelIndex indexOf(const SettingsPage& page) const;

private:
    std::vector<SettingsSidebarRow> systemRows_;
    std::vector<SettingsSidebarRow> extensionRows_;
    std::vector<Item> items_;  // points into the two lists
};

}  // namespace app
