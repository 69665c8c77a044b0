#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ResultDeliveryPreference.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Subject.hpp"

namespace core {

/// The user's title, icon and delivery choice for one action. Stored texts are never empty.
struct ActionOverride {
    std::optional<std::string> customTitle = std::nullopt;
    std::optional<std::string> customIconSymbol = std::nullopt;  // any text ActionIcon::resolve accepts
    std::optional<std::string> customIconText = std::nullopt;    // a short text drawn as the bar icon
    std::optional<ResultDeliveryPreference> deliveryPreference = std::nullopt;

    bool operator==(const ActionOverride&) const = default;

    /// Each member only when set.
    json::Json toJson() const;
    /// Each member optional; throws core::Error when one is mistyped or names no preference.
    static ActionOverride fromJson(const json::Json& object);
};

enum class ActionPresentationSurface {
    popup,  // the bar, the palette and sub-bars
    table,  // settings lists and tables
};

struct ActionPresentationModel {
    std::string title;
    ActionIcon icon;

    bool operator==(const ActionPresentationModel&) const = default;
};

/// Keeps the per-action overrides in the setting "action.customizations" (a settings document
/// around the map from action id to override), publishes every change and answers what to show
/// for an action. Main thread only; the settings store is borrowed and must outlive it.
class ActionCustomizationManager final : public ActionPresenting {
  public:
    using Overrides = std::map<std::string, ActionOverride>;

    /// Loads the overrides at once. Icon texts resolve with `customIconsDirectory` for
    /// "custom:" icons and bare image names.
    ActionCustomizationManager(SettingsStore& settingsStore, std::filesystem::path customIconsDirectory);
    ActionCustomizationManager(const ActionCustomizationManager&) = delete;
    ActionCustomizationManager& operator=(const ActionCustomizationManager&) = delete;

    /// The instance over DefaultSettingsStore::shared() and the current user's folders, created
    /// on first use.
    static ActionCustomizationManager& shared();

    /// Emits the whole map after every change.
    const Published<Overrides>& overrides() const { return overrides_; }
    /// Counts the map's publications: an unchanged version means unchanged titles and icons.
    std::uint64_t version() const { return version_; }

    std::optional<ActionOverride> override(const std::string& actionID) const;
    /// Replaces the three texts (each trimmed; blank counts as absent) and keeps only the
    /// delivery preference; an entry left with nothing is removed.
    void setOverride(const std::string& actionID, const std::optional<std::string>& title,
                     const std::optional<std::string>& symbol, const std::optional<std::string>& text);
    /// Absent clears the preference; an entry left with nothing is removed.
    void setDeliveryPreference(std::optional<ResultDeliveryPreference> preference, const std::string& actionID);
    void resetOverride(const std::string& actionID);
    /// Removes every entry, saves, then loads again.
    void reset();
    /// Reads the map; unreadable data loads as no overrides.
    void loadOverrides();

    std::string displayTitle(const Action& action) const override;
    /// The icon text, else the icon symbol, else the action's own icon.
    ActionIcon popupIcon(const Action& action) const override;
    /// The icon symbol; else "sparkle" for AI actions; else the settings symbol of a
    /// configurable action whose icon is a symbol, or a text while it is built in; else the
    /// action's own icon.
    ActionIcon tableIcon(const Action& action) const;
    ActionPresentationModel presented(const Action& action, ActionPresentationSurface surface) const;

  private:
    void store(const std::string& actionID, const ActionOverride& entry);
    void publish(Overrides overrides);
    void save();

    SettingsStore& settingsStore_;
    std::filesystem::path customIconsDirectory_;
    Published<Overrides> overrides_;
    std::uint64_t version_ = 0;
};

}  // namespace core
