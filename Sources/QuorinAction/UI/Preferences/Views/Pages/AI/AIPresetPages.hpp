#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "QuorinAction/UI/Preferences/Controllers/Pages/AIPresetEditor.hpp"

class QLineEdit;
class QPlainTextEdit;

namespace app {

class AIServiceManager;
class DesktopAppearance;
class QuorinButton;
class SettingsRouter;

/// The title and prompt of an AI action, as both AI action pages show them: a card of the
/// title field and the multi-line prompt field, and the note that the selected text follows
/// the instruction. Reports every edit.
class AIPromptFields final : public QWidget {
    Q_OBJECT

public:
    AIPromptFields(const QString& titlePlaceholder, const QString& promptPlaceholder, DesktopAppearance& appearance,
                   QWidget* parent = nullptr);

    QLineEdit& titleField() const { return *title_; }
    QPlainTextEdit& promptField() const { return *prompt_; }
    void setTexts(const std::string& title, const std::string& prompt);

signals:
    void edited(const std::string& title, const std::string& prompt);
    /// Return in the title field.
    void submitted();

private:
    QLineEdit* title_;
    QPlainTextEdit* prompt_;
};

/// The page of one AI action: edit its title and prompt, save or cancel, delete a custom one
/// after the footer asks again. Opened for an id no longer in the list, it closes at once.
/// Escape cancels, Return (Ctrl+Return in the prompt) saves. Main thread.
class AIPresetPage final : public QWidget {
    Q_OBJECT

public:
    AIPresetPage(AIServiceManager& manager, SettingsRouter& router, std::string presetID, DesktopAppearance& appearance,
                 QWidget* parent = nullptr);

    AIPresetEditor& editor() { return editor_; }
    AIPromptFields* fields() const { return fields_; }
    QuorinButton* saveButton() const { return save_; }
    QuorinButton* cancelButton() const { return cancel_; }
    /// "Delete Action…", and the confirming "Cancel" and "Delete" (null for a default preset).
    QuorinButton* deleteButton() const { return delete_; }
    QuorinButton* keepButton() const { return keep_; }
    QuorinButton* confirmDeleteButton() const { return confirmDelete_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(DesktopAppearance& appearance);
    void close();
    void save();
    void updateFooter();

    SettingsRouter& router_;
    AIPresetEditor editor_;
    AIPromptFields* fields_ = nullptr;
    QuorinButton* save_ = nullptr;
    QuorinButton* cancel_ = nullptr;
    QuorinButton* delete_ = nullptr;
    QuorinButton* keep_ = nullptr;
    QuorinButton* confirmDelete_ = nullptr;
    bool closing_ = false;
};

/// The page that adds an AI action. Escape cancels, Return (Ctrl+Return in the prompt) adds.
class AINewPresetPage final : public QWidget {
    Q_OBJECT

public:
    AINewPresetPage(AIServiceManager& manager, SettingsRouter& router, DesktopAppearance& appearance,
                    QWidget* parent = nullptr);

    AINewPresetForm& form() { return form_; }
    AIPromptFields& fields() const { return *fields_; }
    QuorinButton& addButton() const { return *add_; }
    QuorinButton& cancelButton() const { return *cancel_; }

private:
    void add();

    SettingsRouter& router_;
    AINewPresetForm form_;
    AIPromptFields* fields_;
    QuorinButton* add_;
    QuorinButton* cancel_;
};

}  // namespace app
