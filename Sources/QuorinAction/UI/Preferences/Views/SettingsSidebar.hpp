#pragma once

#include <QListView>
#include <QWidget>

#include <filesystem>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsSidebarRow.hpp"

namespace app {

class DesktopAppearance;
class KitSearchField;
class NotificationHub;
class PreferencesRoot;
class SidebarItemModel;

/// The Settings window's left column, 216 wide: the kit's search field over a list of every
/// top-level page (the system pages, then "Actions" and "Installed"), painted by one delegate.
/// A click (or Return or Space on the keyboard's row) makes the row's page the whole path; every
/// keystroke in the field filters at once and Escape clears it. The list follows the root:
/// `refresh` rebuilds it from the root's rows, the selected row is the path's first page.
class SettingsSidebar final : public QWidget {
    Q_OBJECT

public:
    SettingsSidebar(PreferencesRoot& root, NotificationHub& hub, DesktopAppearance& appearance,
                    std::filesystem::path customIconsDirectory, QWidget* parent = nullptr);
    ~SettingsSidebar() override;

    /// The rows again, from the root's current state, filtered by its query.
    void refresh();
    /// The same rows filtered by the root's query now (every keystroke).
    void refilter();
    /// Scrolls the selected row wholly into view, moving as little as possible; not animated,
    /// on a later turn of the event loop.
    void scrollSelectionIntoView(bool animated);

    KitSearchField* searchField() const { return search_; }
    QListView* list() const { return list_; }
    SidebarItemModel* model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Delegate;

    void activate(const QModelIndex& index);

    PreferencesRoot& root_;
    KitSearchField* search_;
    QListView* list_;
    SidebarItemModel* model_;
    std::vector<SettingsSidebarRow> systemRows_;
    std::vector<SettingsSidebarRow> extensionRows_;
    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
