#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/RawEnum.hpp"

namespace core {
class SettingsStore;
}

namespace app {

/// Whether a settings window should use toolbar tabs or a sidebar.
enum class QuorinSettingsNavigationStyle { toolbarTabs, sidebar };

struct QuorinSettingsNavigation {
    static constexpr int maxToolbarTabs = 7;
    /// A sidebar for drill-down pages or more than seven pages, else toolbar tabs.
    static QuorinSettingsNavigationStyle recommended(int pageCount, bool hasDrillDown);
};

/// Remembers the last shown pane of a settings window: one string under `key` in the user's
/// settings store. This build keeps every setting in one store, so a suite name names no other
/// domain and the standard store is used, as for a suite that cannot be opened. The store
/// outlives the memory. Any thread.
class QuorinPaneMemory final {
public:
    static constexpr std::string_view defaultKey = "quorin.settings.lastPane";

    explicit QuorinPaneMemory(core::SettingsStore& store, std::string key = std::string(defaultKey),
                              std::optional<std::string> suiteName = std::nullopt);

    const std::string& key() const { return key_; }
    const std::optional<std::string>& suiteName() const { return suiteName_; }

    void saveIdentifier(const std::string& identifier) const;
    /// The stored identifier when it is one of `valid`, else `fallback`.
    std::string restoreIdentifier(const std::vector<std::string>& valid, const std::string& fallback) const;

    /// The same pair for an enumeration with raw string values (`toRaw`, `core::fromRaw`).
    template <typename E>
    void save(E value) const {
        saveIdentifier(std::string(toRaw(value)));
    }
    template <typename E>
    E restore(const std::vector<E>& valid, E fallback) const {
        const auto stored = storedIdentifier();
        if (!stored) return fallback;
        const auto value = core::fromRaw<E>(*stored);
        if (!value) return fallback;
        for (const E candidate : valid) {
            if (candidate == *value) return *value;
        }
        return fallback;
    }

private:
    std::optional<std::string> storedIdentifier() const;

    core::SettingsStore* store_;
    std::string key_;
    std::optional<std::string> suiteName_;
};

}  // namespace app
