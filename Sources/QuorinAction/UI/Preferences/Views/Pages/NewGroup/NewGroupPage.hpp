#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/GroupForms.hpp"

class QLabel;
class QVBoxLayout;

namespace app {

class DesktopAppearance;
class GroupHeaderCard;
class QuorinButton;
class SettingsRouter;
struct PreferencesServices;

/// "New Group": the chosen actions (read-only rows), the name (the first free "New Group"
/// title when the page shows with none) and the icon; "Create" (Return) makes the group and
/// goes back, "Cancel" (Escape) goes back. Main thread; the port and services outlive it.
class NewGroupPage final : public QWidget {
    Q_OBJECT

  public:
    NewGroupPage(std::vector<std::string> memberActionIDs, std::shared_ptr<GroupEditingPort> port,
                 PreferencesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
                 QWidget* parent = nullptr);
    ~NewGroupPage() override;

    const NewGroupForm& form() const { return form_; }
    GroupHeaderCard& header() const { return *header_; }
    QuorinButton& createButton() const { return *create_; }
    QLabel& countText() const { return *count_; }

    void create();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuildRows();

    std::shared_ptr<GroupEditingPort> port_;
    NewGroupForm form_;
    PreferencesServices& services_;
    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    GroupHeaderCard* header_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* count_ = nullptr;
    QuorinButton* create_ = nullptr;
    core::Subscription catalogue_;
};

}  // namespace app
