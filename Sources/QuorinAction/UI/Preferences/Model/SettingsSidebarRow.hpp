#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// One row of the Settings sidebar: the page it opens, what it shows and what the search
/// matches besides the title. A disabled row is drawn dimmed and still opens its page.
struct SettingsSidebarRow {
    struct Symbol {  // a symbol on a tinted tile
        std::string name;
        SettingsColor tint;
        bool operator==(const Symbol&) const = default;
    };
    struct Icon {  // an action icon on a tinted tile
        core::ActionIcon icon;
        SettingsColor tint;
        bool operator==(const Icon&) const = default;
    };
    struct Bare {  // an action icon without a tile
        core::ActionIcon icon;
        bool operator==(const Bare&) const = default;
    };
    using Tile = std::variant<Symbol, Icon, Bare>;

    SettingsPage page;
    std::string title;
    std::vector<std::string> keywords;
    Tile tile;
    bool isDisabled = false;

    /// A system page's row: its static title (else its id), its search words and its symbol on
    /// the page's tile colour.
    static SettingsSidebarRow system(const SettingsPage& page, bool isDisabled = false);

    std::string id() const { return page.id(); }

    /// The lower-cased words of a text, split at any whitespace, empty pieces dropped; repeats
    /// and order kept.
    static std::vector<std::string> words(std::string_view text);
    /// Every word of the query is a substring of the title or of one keyword (lower-cased,
    /// canonically composed, nothing else folded); a query without words matches.
    bool matches(std::string_view query) const;

    bool operator==(const SettingsSidebarRow&) const = default;
};

struct SettingsSidebarFilter {
    SettingsSidebarFilter() = delete;
    /// The matching rows in their order; all of them for a query without words.
    static std::vector<SettingsSidebarRow> filter(const std::vector<SettingsSidebarRow>& rows, std::string_view query);
};

struct SettingsSidebarOrder {
    SettingsSidebarOrder() = delete;
    /// AI 0, built-in actions 1, Custom Actions 2, extension packages 3, any other page 4.
    static int rank(const SettingsPage& page);
    static bool isInstalledExtension(const SettingsPage& page) { return page.is<SettingsPage::ExtensionPackage>(); }
    /// The "Actions" group (every row that is not a package) and the "Installed" group, each in
    /// the given order.
    static std::pair<std::vector<SettingsSidebarRow>, std::vector<SettingsSidebarRow>> split(
        const std::vector<SettingsSidebarRow>& rows);
    /// By rank, then by title as the file browser orders names (case-insensitive, numbers by
    /// value); stable.
    static std::vector<SettingsSidebarRow> sorted(std::vector<SettingsSidebarRow> rows);
};

}  // namespace app
