#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/GroupForms.hpp"

class QLabel;

namespace app {

class DesktopAppearance;
class GroupHeaderCard;
class IconPickerPopover;
class QuorinButton;
class ReorderableRows;
class SettingsRouter;
struct PreferencesServices;

/// The editor of one group: a user group's name, icon, members (reordered by dragging, each
/// with its own icon, removable) and the inline "Ungroup…" confirmation; an extension group's
/// title, icon and member order. Nothing is written before Save; Cancel (Escape) and any other
/// way out write nothing. Main thread; the port and services outlive it.
class GroupEditorPage final : public QWidget {
    Q_OBJECT

  public:
    GroupEditorPage(std::string groupID, std::shared_ptr<GroupEditingPort> port, PreferencesServices& services,
                    SettingsRouter& router, DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~GroupEditorPage() override;

    const GroupEditorForm& form() const { return form_; }
    GroupHeaderCard& header() const { return *header_; }
    ReorderableRows& members() const { return *rows_; }
    QuorinButton& saveButton() const { return *save_; }
    /// The open member icon picker, none while closed.
    IconPickerPopover* memberPicker() const { return memberPicker_; }

    void save();
    void cancel();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* memberRow(const std::string& id);
    void removeMember(const std::string& id);
    void refresh();
    void updateFooter();

    std::shared_ptr<GroupEditingPort> port_;
    GroupEditorForm form_;
    PreferencesServices& services_;
    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    GroupHeaderCard* header_ = nullptr;
    ReorderableRows* rows_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* footnote_ = nullptr;
    QuorinButton* ungroup_ = nullptr;
    QLabel* question_ = nullptr;
    QuorinButton* keep_ = nullptr;
    QuorinButton* confirmUngroup_ = nullptr;
    QuorinButton* save_ = nullptr;
    QPointer<IconPickerPopover> memberPicker_;
    core::Subscription catalogue_;
    bool built_ = false;
};

}  // namespace app
