#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Editor/ShortcutControlController.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/ActionEditorController.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"

class QLabel;
class QLineEdit;

namespace app {

class ActionAppearanceFields;
class CustomIconManager;
class DesktopAppearance;
class QuorinToggle;
class ScriptCodeEditor;
class SecretOptionStore;
class SegmentedControl;
class ShortcutRecorderControl;
class UnifiedIconProvider;

/// The 42-pixel icon tile of the editor's header: the action's preview icon, white on the
/// neutral tint; a text icon shows its first three characters.
class EditorHeaderTile final : public QWidget {
    Q_OBJECT

public:
    EditorHeaderTile(std::filesystem::path customIconsDirectory, DesktopAppearance& appearance, QWidget* parent = nullptr);
    void setIcon(core::ActionIcon icon);
    const core::ActionIcon& icon() const { return icon_; }
    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::filesystem::path customIconsDirectory_;
    DesktopAppearance& appearance_;
    core::ActionIcon icon_ = core::ActionIcon::symbol("plus");
};

/// The page that edits one action: the header card (icon, title, version, description, the
/// enable switch, author and Delete), the configuration banner, the "Appearance" card, the
/// triggers card, the "Options" card, the "Execution Logic" card or the missing-manifest notice,
/// and "Reset to Default". Owns its controller; every edit goes to it, which saves. Pending
/// typing is saved when the page hides (the window closing), goes, or the application quits.
class ActionEditorPage final : public QWidget {
    Q_OBJECT

public:
    struct Parts {
        std::unique_ptr<ActionEditorController> controller;
        BoolBinding enabled;
        /// None: no icon picker (the page shows the icon without one).
        UnifiedIconProvider* iconCatalogue = nullptr;
        CustomIconManager* customIcons = nullptr;
        /// None: no recorder.
        ShortcutControlController::HotkeysSource hotkeys = {};
        std::shared_ptr<core::Clock> clock;
        core::ActionOptionReading* optionReader = nullptr;
        core::ActionOptionWriting* optionWriter = nullptr;
        std::filesystem::path customIconsDirectory;
        /// Kept alive with the page.
        std::shared_ptr<void> owned = nullptr;
    };

    ActionEditorPage(Parts parts, DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~ActionEditorPage() override;

    ActionEditorController& controller() const { return *controller_; }
    /// The blocks on the page by their accessible names, in order, visible ones only.
    QStringList visibleBlocks() const;
    QLabel& headerTitle() const { return *title_; }
    QLabel& headerDescription() const { return *description_; }
    EditorHeaderTile& headerTile() const { return *tile_; }
    QuorinToggle& enableSwitch() const { return *switch_; }
    /// Null when the block is not shown.
    QLineEdit* nameField() const;
    QLineEdit* aliasField() const { return alias_; }
    QLabel* aliasError() const { return aliasError_; }
    ScriptCodeEditor* codeEditor(EditKind kind) const;
    QLineEdit* urlField() const { return url_; }
    SegmentedControl* typePicker() const { return type_; }
    SegmentedControl* deliveryPicker() const { return delivery_; }
    ShortcutRecorderControl* recorder() const { return recorder_; }
    QLabel& saveError() const { return *saveError_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* headerCard(DesktopAppearance& appearance);
    QWidget* appearanceCard(DesktopAppearance& appearance);
    QWidget* triggersCard(const char* title, DesktopAppearance& appearance);
    QWidget* optionsCard(DesktopAppearance& appearance);
    QWidget* logicCard(DesktopAppearance& appearance);
    QWidget* notice(const QString& text, const std::string& symbol, bool warning, DesktopAppearance& appearance);
    void addBlock(QWidget* block, const QString& name);
    void refresh();
    void refreshLogic();

    std::unique_ptr<ActionEditorController> controller_;
    Parts parts_;
    std::vector<QWidget*> blocks_;
    QLabel* title_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* description_ = nullptr;
    EditorHeaderTile* tile_ = nullptr;
    QuorinToggle* switch_ = nullptr;
    QLabel* saveError_ = nullptr;
    ActionAppearanceFields* appearanceFields_ = nullptr;
    QLineEdit* plainName_ = nullptr;
    QLineEdit* alias_ = nullptr;
    QLabel* aliasError_ = nullptr;
    SegmentedControl* delivery_ = nullptr;
    ShortcutRecorderControl* recorder_ = nullptr;
    SegmentedControl* type_ = nullptr;
    QLineEdit* url_ = nullptr;
    std::vector<ScriptCodeEditor*> editors_;  // by EditKind; null for the URL
    std::vector<QWidget*> kindBlocks_;
    std::vector<QuorinToggle*> replaceSwitches_;
    QuorinToggle* async_ = nullptr;
    core::Subscription changes_;
};

}  // namespace app
