#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/URL.hpp"

namespace core {

/// Shows the dictionary definition of a selected single word, or opens the word in the
/// dictionary application when its option says so. The lookup comes from the application.
class DefineAction final : public ConfigurableAction {
  public:
    /// A term's definition, or nothing; callable from any thread, and quick: enablement calls it.
    using Lookup = std::function<std::optional<std::string>(const std::string& term)>;

    /// The store is borrowed and must outlive the action.
    DefineAction(Lookup lookup, SettingsStore& settingsStore)
        : lookup_(std::move(lookup)), settingsStore_(&settingsStore) {}

    std::string id() const override { return "builtin.define"; }
    std::string title() const override;
    ActionIcon icon() const override { return ActionIcon::symbol("character.book.closed"); }
    ActionChrome chrome() const override;
    std::string preferenceIconName() const override { return "character.book.closed"; }
    std::vector<ExtensionOption> actionOptions() const override;
    /// One short word with a letter, no address or arithmetic, that has a definition (or any
    /// such word while the dictionary application is chosen).
    bool isEnabled(const ActionContext& context) const override;
    /// `Text` of the definition, or `OpenURL` of the dictionary URL; `None` when neither exists.
    ActionResult perform(const ActionContext& context) const override;

    /// The option "openInDictionaryApp" is stored as "true" in any letter case.
    bool opensInDictionaryApp() const;
    /// "x-dictionary:d:" and the percent-encoded term; nothing for an empty term.
    static std::optional<URL> dictionaryURL(const std::string& term);

  private:
    std::optional<std::string> definition(const std::string& term) const;

    Lookup lookup_;
    SettingsStore* settingsStore_;
};

}  // namespace core
