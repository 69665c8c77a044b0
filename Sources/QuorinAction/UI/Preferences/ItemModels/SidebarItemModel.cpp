/*
 * Flattens two filtered row lists and their headings into one vector of variants, which the view
 * then reads by row number. setRows builds the whole vector first and swaps it in under a reset.
 * After that item does the bounds check for data and row, and row narrows the result to real
 * settings rows, which is how flags tells selectable lines from the others.
 */
#include "QuorinAction/UI/Preferences/ItemModels/SidebarItemModel.hpp"

#include "Core/System/Localization.hpp"

namespace app {

void SidebarItemModel::setRows(const std::vector<SettingsSidebarRow>& systemRows,
                               const std::vector<SettingsSidebarRow>& extensionRows, const std::string& query) {
    std::vector<Item> items;
    const auto system = SettingsSidebarFilter::filter(systemRows, query);
    // Filtering comes before the split, so a group whose rows all fail the query arrives empty and
    // loses its header too.
    const auto [actions, installed] = SettingsSidebarOrder::split(SettingsSidebarFilter::filter(extensionRows, query));
    // The extra 2 leaves room for both headers: 3 system rows, no actions and 4 installed rows
    // reserve 9 places and fill 8.
    items.reserve(system.size() + actions.size() + installed.size() + 2);
    for (const auto& row : system) items.emplace_back(row);
    const auto group = [&](const char* header, const std::vector<SettingsSidebarRow>& rows) {
        if (rows.empty()) return;
        items.emplace_back(Header{core::L(header)});
        for (const auto& row : rows) items.emplace_back(row);
    };
    group("Actions", actions);
    group("Installed", installed);
    // The placeholder is therefore the sole item whenever it appears.
    if (items.empty()) items.emplace_back(NoResults{});
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

int SidebarItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

const SidebarItemModel::Item* SidebarItemModel::item(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(items_.size())) return nullptr;
    // The pointer leads into items_ and is good only until the next setRows.
    return &items_[static_cast<std::size_t>(index.row())];
}

const SettingsSidebarRow* SidebarItemModel::row(const QModelIndex& index) const {
    const auto* found = item(index);
    return found ? std::get_if<SettingsSidebarRow>(found) : nullptr;
}

QModelIndex SidebarItemModel::indexOf(const SettingsPage& page) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Headers and the placeholder give null here and are passed over, while i still counts
        // them, so it remains the true list row.
        const auto* row = std::get_if<SettingsSidebarRow>(&items_[i]);
        if (row && row->page == page) return index(static_cast<int>(i));
    }
    return {};
}

QVariant SidebarItemModel::data(const QModelIndex& index, int role) const {
    const auto* found = item(index);
    if (!found) return {};
    if (const auto* row = std::get_if<SettingsSidebarRow>(found)) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: return QString::fromStdString(row->title);
            case Qt::AccessibleDescriptionRole: return row->isDisabled ? QString::fromStdString(core::L("Disabled")) : QString();
            case ItemKindRole: return static_cast<int>(Kind::row);
            case PageIDRole: return QString::fromStdString(row->id());
            case DisabledRole: return row->isDisabled;
            default: return {};
        }
    }
    // Settings rows have returned above, so whatever is not a header must be the placeholder.
    const bool header = std::holds_alternative<Header>(*found);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(header ? std::get<Header>(*found).text : core::L("No Results"));
        case ItemKindRole: return static_cast<int>(header ? Kind::header : Kind::noResults);
        // Page id and disabled state have no value on these lines and read as an empty string and
        // false.
        default: return {};
    }
}

Qt::ItemFlags SidebarItemModel::flags(const QModelIndex& index) const {
    // Headers and the empty line take neither the selection nor the keyboard.
    return row(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace app
