#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "QuorinAction/UI/Preferences/Controllers/Pages/AICustomActionBuilder.hpp"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;

namespace core {
class SettingsStore;
}

namespace app {

class AISettingsWatch;
class DesktopAppearance;
class ScriptCodeEditor;
class SettingsRouter;
struct PreferencesServices;

/// "Create with AI": the user describes an action, the configured model designs it, the user
/// reads its title, delivery and whole code, may edit them, and adds it with an explicit click.
/// Ctrl+Return generates; Return in the request is a new line, and no key adds. A shell script
/// asks for a second confirmation before it is added. Main thread.
class AICustomActionBuilderCard final : public QWidget {
    Q_OBJECT

public:
    /// The card over the application's services; none while the AI manager or the custom
    /// action services are missing.
    static QWidget* make(PreferencesServices& services, SettingsRouter& router, DesktopAppearance& appearance);

    AICustomActionBuilderCard(AICustomActionBuilder::Ports ports, core::SettingsStore& settings, SettingsRouter& router,
                              DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~AICustomActionBuilderCard() override;

    AICustomActionBuilder& builder() { return builder_; }

    /// How long "Action Added" shows.
    static constexpr int successBadgeMilliseconds = 3000;

private:
    QWidget* makeIdle();
    QWidget* makeGenerating();
    QWidget* makeError();
    void rebuildReview();
    void refresh();
    void showPanel(QWidget* panel);
    void add();

    AICustomActionBuilder builder_;
    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    AISettingsWatch* watch_;
    QVBoxLayout* layout_;
    QWidget* shown_ = nullptr;

    QWidget* idle_ = nullptr;
    QWidget* badge_ = nullptr;
    bool badgeShown_ = false;
    QWidget* promptArea_ = nullptr;
    QWidget* aiOffNotice_ = nullptr;
    QPlainTextEdit* promptField_ = nullptr;
    QAbstractButton* clearButton_ = nullptr;
    QAbstractButton* generateButton_ = nullptr;

    QWidget* generating_ = nullptr;
    QLabel* generatingPrompt_ = nullptr;

    QWidget* review_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    std::vector<QAbstractButton*> deliveryChips_;
    QAbstractButton* editToggle_ = nullptr;
    ScriptCodeEditor* codeEditor_ = nullptr;
    QLabel* syntaxLine_ = nullptr;
    QLabel* refusalLine_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    QAbstractButton* addButton_ = nullptr;
    QWidget* shellConfirmation_ = nullptr;
    QAbstractButton* shellCancel_ = nullptr;

    QWidget* error_ = nullptr;
    QLabel* errorMessage_ = nullptr;

    QTimer* badgeTimer_ = nullptr;
};

}  // namespace app
