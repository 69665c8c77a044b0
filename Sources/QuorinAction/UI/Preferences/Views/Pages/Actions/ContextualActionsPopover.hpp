#pragma once

#include <QFrame>

#include <filesystem>
#include <functional>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"

class QScrollArea;
class QVBoxLayout;

namespace app {

class DesktopAppearance;
class QuorinToggle;

/// Which contextual actions (those with detection rules) get priority in the popup bar: one
/// "Prioritize" switch per action, kept in "disabledContextualActionIDs" (on: the id is not in
/// the set). A popup that closes on a click outside it; it follows the catalogue, the user's
/// titles and the setting while open. Main thread; the collaborators outlive it.
class ContextualActionsPopover final : public QFrame {
    Q_OBJECT

  public:
    ContextualActionsPopover(std::function<core::ActionList()> actions, const core::ActionCustomizationManager& customizations,
                             core::SettingsStore& settings, DesktopAppearance& appearance,
                             std::filesystem::path customIconsDirectory, QWidget* parent = nullptr);

    /// Opens under `anchor`, the arrow edge on top.
    void showBelow(QWidget& anchor);
    /// Builds the list again from the catalogue and the setting.
    void rebuild();

    /// Null while no action has detection rules.
    QScrollArea* list() const { return list_; }
    const std::vector<QuorinToggle*>& switches() const { return switches_; }

  private:
    std::function<core::ActionList()> actions_;
    const core::ActionCustomizationManager& customizations_;
    core::SettingsStore& settings_;
    DesktopAppearance& appearance_;
    std::filesystem::path customIconsDirectory_;
    QVBoxLayout* content_;
    QWidget* body_ = nullptr;
    QScrollArea* list_ = nullptr;
    std::vector<QuorinToggle*> switches_;
    std::vector<std::string> switchIDs_;
    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
