#pragma once

#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/Editor/OptionRowModel.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace app {

class DesktopAppearance;
class QuorinToggle;

/// The red outline of a field the action still needs, drawn around the one control it holds.
class MissingFieldOutline final : public QWidget {
    Q_OBJECT

public:
    MissingFieldOutline(QWidget* control, bool isMissing, QWidget* parent = nullptr);
    bool isMissing() const { return missing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool missing_;
};

/// One option's row: its label ("Required" beside it while the action misses it), then its
/// control: a text field, the switch, a menu of its choices, or a masked secret field with a
/// reveal button and, under it, why the keyring refused the last edit. Text fields write every
/// keystroke; their context menu offers Paste, Copy (never for a secret) and Clear.
class OptionRowView final : public QWidget {
    Q_OBJECT

public:
    OptionRowView(std::unique_ptr<OptionRowModel> model, DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~OptionRowView() override;

    OptionRowModel& model() const { return *model_; }
    QLabel& requiredMark() const { return *required_; }
    /// The control by kind; null for the other kinds.
    QLineEdit* field() const { return field_; }
    QuorinToggle* toggle() const { return toggle_; }
    QComboBox* choices() const { return choices_; }
    QToolButton* revealButton() const { return reveal_; }
    QLabel* secretError() const { return secretError_; }
    /// The field's context menu commands, as its menu runs them.
    void paste();
    void copy();
    void clear();
    /// The menu's entries for the current value.
    QStringList contextMenuEntries() const;

private:
    QWidget* makeField(bool isSecret);
    void refresh();

    std::unique_ptr<OptionRowModel> model_;
    DesktopAppearance& appearance_;
    QLabel* required_ = nullptr;
    QLineEdit* field_ = nullptr;
    QuorinToggle* toggle_ = nullptr;
    QComboBox* choices_ = nullptr;
    QToolButton* reveal_ = nullptr;
    QLabel* secretError_ = nullptr;
};

/// The built-in search's engine row: a menu of the presets and "Custom...", and while custom,
/// the template field.
class SearchEngineOptionRow final : public QWidget {
    Q_OBJECT

public:
    SearchEngineOptionRow(std::unique_ptr<SearchEngineRowModel> model, DesktopAppearance& appearance,
                          QWidget* parent = nullptr);
    ~SearchEngineOptionRow() override;

    SearchEngineRowModel& model() const { return *model_; }
    QComboBox& engines() const { return *engines_; }
    QLineEdit& templateField() const { return *template_; }

private:
    void refresh();

    std::unique_ptr<SearchEngineRowModel> model_;
    QComboBox* engines_;
    QLineEdit* template_;
    QWidget* templateRow_;
};

/// An action's options as a column of rows, in the given order; no container of its own. The
/// store is borrowed and outlives the form.
class ActionOptionForm final : public QWidget {
    Q_OBJECT

public:
    ActionOptionForm(const std::string& actionID, const std::vector<core::ExtensionOption>& options,
                     core::ActionOptionReading& reader, core::ActionOptionWriting& writer,
                     const std::set<std::string>& missingOptionIDs, DesktopAppearance& appearance,
                     QWidget* parent = nullptr);

    /// The row of an option, null when the form has none.
    QWidget* row(const std::string& optionID) const;
};

}  // namespace app
