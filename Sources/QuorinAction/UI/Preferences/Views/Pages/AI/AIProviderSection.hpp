#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "QuorinAction/UI/Preferences/Controllers/Pages/AIProviderForm.hpp"

class QLineEdit;
class QAbstractButton;

namespace app {

class AISettingsWatch;
class DesktopAppearance;
class KitLabel;
class QuorinButton;
class QuorinPicker;
class SettingsInlineError;

/// The "Provider Settings" section of the AI page: the provider, the local server's type,
/// endpoint and model, the server's model list. Dimmed and inert while AI is off. The endpoint
/// is stored when the user leaves the field or presses Return, and only when the endpoint rule
/// accepts it; an unencrypted host off this machine is stored after the user agrees in the
/// notice under the field. Main thread.
class AIProviderSection final : public QWidget {
    Q_OBJECT

public:
    /// `form` is owned by the section; the watch outlives it.
    AIProviderSection(std::unique_ptr<AIProviderForm> form, AISettingsWatch& watch, DesktopAppearance& appearance,
                      QWidget* parent = nullptr);
    ~AIProviderSection() override;

    AIProviderForm& form() const { return *form_; }
    QuorinPicker& providerPicker() const { return *provider_; }
    QuorinPicker& presetPicker() const { return *preset_; }
    QLineEdit& endpointField() const { return *endpoint_; }
    QuorinPicker& modelPicker() const { return *model_; }
    QAbstractButton& refreshButton() const { return *refresh_; }
    QLineEdit& customModelField() const { return *customModel_; }
    /// The row under the model row that shows a failed listing.
    QWidget& statusRow() const { return *statusRow_; }
    QString statusText() const;
    /// The message under the endpoint field (refusal or question), and its confirm button.
    QWidget& endpointNotice() const { return *endpointNotice_; }
    QString endpointNoticeText() const;
    QuorinButton& confirmUnencryptedButton() const { return *confirm_; }

    /// Shows the stored values; the endpoint field only while the user is not editing it.
    void refresh();

private:
    void commitEndpoint();
    void showEndpointCheck(const AIEndpointRule::Check& check);
    void showListing();

    std::unique_ptr<AIProviderForm> form_;
    DesktopAppearance& appearance_;
    QuorinPicker* provider_ = nullptr;
    QWidget* localBlock_ = nullptr;
    QuorinPicker* preset_ = nullptr;
    QLineEdit* endpoint_ = nullptr;
    QWidget* endpointNotice_ = nullptr;
    SettingsInlineError* endpointMessage_ = nullptr;
    QWidget* confirmButtons_ = nullptr;
    QuorinButton* confirm_ = nullptr;
    QuorinPicker* model_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    QWidget* customModelRow_ = nullptr;
    QLineEdit* customModel_ = nullptr;
    QWidget* statusRow_ = nullptr;
    KitLabel* statusError_ = nullptr;
    std::optional<AIEndpointRule::Check> pendingConfirmation_;
};

}  // namespace app
