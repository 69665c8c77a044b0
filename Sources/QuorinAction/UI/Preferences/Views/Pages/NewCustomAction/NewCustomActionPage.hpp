#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/NewCustomActionForm.hpp"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace app {

class ActionAppearanceFields;
class CustomIconManager;
class DesktopAppearance;
class QuorinButton;
class QuorinPicker;
class SettingsRouter;
class UnifiedIconProvider;
struct PackagesAndRulesServices;
struct PreferencesServices;

/// "New Custom Action": the appearance of the new action, its kind (fixed when the page came
/// from a quick-create row) and the fields of every kind, kept while the kind changes. Nothing
/// is stored before "Add Action".
class NewCustomActionPage final : public QWidget {
    Q_OBJECT

  public:
    /// The icon catalogue and the imported icons are the icon picker's.
    NewCustomActionPage(const std::optional<std::string>& kind, PreferencesServices& services,
                        PackagesAndRulesServices& packages, SettingsRouter& router, UnifiedIconProvider& icons,
                        CustomIconManager& customIcons, DesktopAppearance& appearance, QWidget* parent = nullptr);

    const NewCustomActionForm& form() const { return form_; }
    ActionAppearanceFields& appearanceFields() const { return *appearanceFields_; }
    void setKind(NewCustomActionForm::Kind kind);
    /// Saves the action, writes its icon text in Text mode and goes back; nothing for a blank
    /// title.
    void addAction();

  private:
    QWidget* kindFields(DesktopAppearance& appearance);
    QPlainTextEdit* editor(const std::string& text, int height, const QString& name);
    void refresh();

    NewCustomActionForm form_;
    PreferencesServices& services_;
    PackagesAndRulesServices& packages_;
    SettingsRouter& router_;
    ActionAppearanceFields* appearanceFields_ = nullptr;
    QuorinPicker* kindPicker_ = nullptr;
    std::vector<QWidget*> fields_;
    QuorinButton* add_ = nullptr;
    QCheckBox* shellReplaces_ = nullptr;
    QCheckBox* scriptReplaces_ = nullptr;
};

}  // namespace app
