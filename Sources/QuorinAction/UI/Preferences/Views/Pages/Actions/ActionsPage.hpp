#pragma once

#include <QFrame>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionsOutlineCoordinator.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

class QAbstractButton;
class QLabel;

namespace app {

class ActionsOutlineTableView;
class DesktopAppearance;
class SettingsRouter;

/// The "Actions" page: the outline of the whole catalogue, at most 560 wide and centred, the
/// no-match placeholder over it while a search finds nothing, and the round help button in the
/// bottom-trailing corner. The toolbar's search text reaches it through the page state. Main
/// thread; the collaborators outlive it.
class ActionsPage final : public QWidget {
    Q_OBJECT

  public:
    struct Collaborators {
        const ActionsCatalogPort& catalog;
        ActionsPageState state;
        SetBinding disabledActionIDs;
        SetBinding disabledPackages;
        /// Calls back (synchronously) whenever a disabled set or the AI switch changed.
        std::function<std::vector<core::Subscription>(std::function<void()>)> observeSwitches;
        ActionEnablement::Services enablement;
        SettingsRouter& router;
        /// Uninstalls a package after the user confirmed.
        std::function<void(const std::string& packageID)> uninstallPackage;
        /// Runs a task on a later turn of the main loop.
        std::function<void(std::function<void()>)> later;
        DesktopAppearance& appearance;
        std::filesystem::path customIconsDirectory = {};
        /// Core's changes of drops and of the menu's group items; none: nothing is dropped.
        CatalogueArranging* arranging = nullptr;
        /// Delete and Duplicate; none: the menu leaves them out.
        ActionCommandsPortPtr commands = nullptr;
        /// Whatever the collaborators above borrow that the page keeps alive.
        std::shared_ptr<void> owned = {};
    };

    explicit ActionsPage(Collaborators collaborators, QWidget* parent = nullptr);
    ~ActionsPage() override;

    ActionsOutlineTableView& outline() const { return *outline_; }
    ActionsOutlineCoordinator& coordinator() const { return *coordinator_; }
    /// The placeholder over the outline while a search finds nothing.
    QWidget& noMatchPlaceholder() const { return *placeholder_; }
    QAbstractButton& helpButton() const { return *helpButton_; }
    /// The help popover once shown.
    QFrame* helpPopover() const { return helpPopover_; }

    /// Opens a row as a double click does: a package header its package's page, any other row
    /// its action's settings.
    void openNode(const OutlineNode& node);
    /// Opens the new-group page with the selected rows that may join a group ("New Group").
    void createGroupFromSelection();
    /// Opens a group's editor ("Configure Group…").
    void editGroup(const std::string& groupID);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void toggleHelp();
    void updatePlaceholder();
    void confirmUninstall(const std::string& packageID);

    Collaborators c_;
    std::unique_ptr<ActionsOutlineCoordinator> coordinator_;
    QWidget* column_;
    ActionsOutlineTableView* outline_;
    QWidget* placeholder_;
    QLabel* placeholderTitle_;
    QAbstractButton* helpButton_;
    QFrame* helpPopover_ = nullptr;
    std::vector<core::Subscription> subscriptions_;
    bool switchesRefreshPending_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
