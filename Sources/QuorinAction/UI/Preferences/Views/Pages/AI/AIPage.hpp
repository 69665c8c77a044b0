#pragma once

#include <memory>

#include <QWidget>

namespace app {

class AIActionsSection;
class AIModelListing;
class AIProviderSection;
class AIServiceManager;
class AISettingsWatch;
class DesktopAppearance;
class QuorinSettingsPage;
class QuorinToggle;
class SettingsRouter;
struct PreferencesServices;

/// The AI page: the header with the master switch of every AI feature, the provider form and
/// the AI actions. With AI off everything still shows, but only the switch can be operated.
/// Owns its model listing (answers still on their way are dropped with the page). Main thread.
class AIPage final : public QWidget {
    Q_OBJECT

public:
    /// `services.ai` must be set. `listing` null: the local server is asked on workers.
    AIPage(PreferencesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
           std::unique_ptr<AIModelListing> listing = nullptr, QWidget* parent = nullptr);
    ~AIPage() override;

    QuorinSettingsPage& scrollPage() const { return *page_; }
    QuorinToggle& masterSwitch() const { return *switch_; }
    AIProviderSection& providerSection() const { return *provider_; }
    AIActionsSection& actionsSection() const { return *actions_; }

private:
    AIServiceManager& manager_;
    std::unique_ptr<AIModelListing> listing_;
    AISettingsWatch* watch_;
    QuorinSettingsPage* page_;
    QuorinToggle* switch_ = nullptr;
    AIProviderSection* provider_ = nullptr;
    AIActionsSection* actions_ = nullptr;
};

}  // namespace app
