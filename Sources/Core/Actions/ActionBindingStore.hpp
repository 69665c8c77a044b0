#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Core/Settings/SettingValue.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"

namespace core {

/// The answer of setting an alias.
struct AliasSetResult {
    /// Another action has the alias; nothing changed.
    struct Collision {
        std::string existingActionID;
        bool operator==(const Collision&) const = default;
    };
    struct Accepted {
        bool operator==(const Accepted&) const = default;
    };
    /// The request was blank; the action has no alias now.
    struct Cleared {
        bool operator==(const Cleared&) const = default;
    };
    /// A character is not allowed; nothing changed.
    struct Invalid {
        bool operator==(const Invalid&) const = default;
    };

    std::variant<Collision, Accepted, Cleared, Invalid> value;

    static AliasSetResult collision(std::string existingActionID) { return {Collision{std::move(existingActionID)}}; }
    static AliasSetResult accepted() { return {Accepted{}}; }
    static AliasSetResult cleared() { return {Cleared{}}; }
    static AliasSetResult invalid() { return {Invalid{}}; }

    bool operator==(const AliasSetResult&) const = default;
};

/// The user's keyword aliases, action id to alias, kept in the setting "action.aliases". Every
/// stored alias is normalised, valid and held by one action only. Main thread only; the settings
/// store is borrowed and must outlive it.
class ActionBindingStore final {
  public:
    /// Reads the map once; later writes behind the store are not seen.
    explicit ActionBindingStore(SettingsStore& settingsStore);
    ActionBindingStore(const ActionBindingStore&) = delete;
    ActionBindingStore& operator=(const ActionBindingStore&) = delete;

    /// The instance over DefaultSettingsStore::shared(), created on first use.
    static ActionBindingStore& shared();

    /// Emits the whole map after every change.
    const Published<StringMap>& aliases() const { return aliases_; }

    std::optional<std::string> alias(const std::string& actionID) const;
    /// The action that has the typed alias (normalised first); nothing for a blank query.
    std::optional<std::string> actionID(std::string_view alias) const;
    /// Blank or absent clears the action's alias.
    AliasSetResult setAlias(const std::optional<std::string>& alias, const std::string& actionID);
    void reset();

    /// Trimmed of white space and line breaks, then lower-cased (locale-independent).
    static std::string normalize(std::string_view alias);
    /// Not empty, and only letters, marks, digits of any script and "-".
    static bool isValid(std::string_view alias);

  private:
    void write(StringMap map);

    SettingsStore& settingsStore_;
    Published<StringMap> aliases_;
};

}  // namespace core
