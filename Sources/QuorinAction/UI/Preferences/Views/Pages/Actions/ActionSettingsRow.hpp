#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/System/Clock.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionEnablement.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"

class QLabel;
class QLineEdit;

namespace app {

class DesktopAppearance;
class GlobalShortcuts;
class QuorinToggle;
class ShortcutRecorderControl;
class SettingsRouter;

/// One action in a list outside the outline (a package page's commands): its switch, a button
/// with its icon and title that opens its settings, for an action that may have them the alias
/// field (checked at every keystroke; messages go to the caller) and its global hotkey's
/// recorder, and the chevron. Main thread.
class ActionSettingsRow final : public QWidget {
    Q_OBJECT

  public:
    struct Collaborators {
        core::ActionPtr action;
        SetBinding disabledActionIDs;
        SetBinding disabledPackages;
        std::optional<std::string> subtitle = std::nullopt;
        /// The text to show about the alias just typed; none clears it.
        std::function<void(const std::optional<std::string>&)> onAliasMessage = {};
        const core::ActionCustomizationManager& customizations;
        core::ActionBindingStore& bindings;
        ActionEnablement::Services enablement;
        SettingsRouter& router;
        /// The session's global hotkeys (none before they are set up: the recorder is
        /// disabled) and the clock the recorder waits on.
        std::function<GlobalShortcuts*()> hotkeys = {};
        std::shared_ptr<core::Clock> clock = core::Clock::system();
        DesktopAppearance& appearance;
        std::filesystem::path customIconsDirectory = {};
    };

    explicit ActionSettingsRow(Collaborators collaborators, QWidget* parent = nullptr);

    QuorinToggle& toggle() const { return *toggle_; }
    QAbstractButton& mainButton() const { return *main_; }
    QAbstractButton& configureButton() const { return *configure_; }
    /// Null for an action that may not have an alias.
    QLineEdit* aliasField() const { return alias_; }
    /// The hotkey's recorder; null for an action that may not have one.
    ShortcutRecorderControl* shortcutControl() const { return shortcut_; }

    /// Reads the title, icon, switch and stored alias again.
    void refresh();

  private:
    Collaborators c_;
    BoolBinding enabled_;
    AliasDraft draft_;
    QuorinToggle* toggle_;
    QAbstractButton* main_;
    QLineEdit* alias_ = nullptr;
    ShortcutRecorderControl* shortcut_ = nullptr;
    QAbstractButton* configure_;
};

}  // namespace app
