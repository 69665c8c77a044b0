#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace core {

/// A web-search engine the settings offer: a URL template with the "{query}" placeholder.
struct SearchEnginePreset {
    std::string id;
    std::string displayName;  // localized when the presets are first built
    std::string urlTemplate;

    bool operator==(const SearchEnginePreset&) const = default;

    static const SearchEnginePreset& google();
    static const SearchEnginePreset& duckduckgo();
    static const SearchEnginePreset& kagi();
    static const SearchEnginePreset& brave();
    static const SearchEnginePreset& bing();
    static const SearchEnginePreset& ecosia();
    static const SearchEnginePreset& baidu();
    static const SearchEnginePreset& yahooJapan();

    /// The eight presets, Google first.
    static const std::vector<SearchEnginePreset>& all();
    static const std::string& defaultURLTemplate();
    /// Exact, case-sensitive comparisons.
    static std::optional<SearchEnginePreset> preset(const std::string& id);
    static std::optional<SearchEnginePreset> presetMatching(const std::string& urlTemplate);
};

/// Searches the web for the selection with the action's engine template, else the global one,
/// else Google; in the browser the text came from when that is a known browser.
class SearchAction final : public ConfigurableAction {
  public:
    /// The store is borrowed and must outlive the action.
    explicit SearchAction(SettingsStore& settingsStore) : settingsStore_(&settingsStore) {}

    std::string id() const override { return "builtin.search"; }
    std::string title() const override;
    ActionIcon icon() const override { return ActionIcon::symbol("magnifyingglass"); }
    std::string preferenceIconName() const override { return "magnifyingglass"; }
    std::vector<ExtensionOption> actionOptions() const override;
    bool isEnabled(const ActionContext& context) const override;
    /// The query is percent-encoded as one query value, so its "#", "?", "&" and "=" never
    /// become URL syntax. A template without "{query}" is replaced by Google's.
    ActionResult perform(const ActionContext& context) const override;

    /// The template in use now.
    std::string urlTemplate() const;

  private:
    SettingsStore* settingsStore_;
};

}  // namespace core
