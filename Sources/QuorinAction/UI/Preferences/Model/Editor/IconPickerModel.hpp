#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorinAction/Icons/UnifiedIconProvider.hpp"

namespace app {

/// The icon picker's rules: which tab an icon string opens on, which catalogue entries a search
/// shows and how tall the grids may grow. Pure.
struct IconPickerModel {
    IconPickerModel() = delete;

    enum class Tab { native, custom };

    /// The most symbol cells a grid shows, however short the query.
    static constexpr std::size_t resultLimit = UnifiedIconProvider::defaultCount;
    /// The grids' height caps inside a popover; a full page has none.
    static constexpr double symbolGridMaxHeight = 180;
    static constexpr double savedGridMaxHeight = 110;
    /// Cells per grid row, and a cell's side.
    static constexpr int columns = 8;
    static constexpr double cellSide = 32;

    /// Custom for "custom:" ids, absolute paths and "file:" URLs; native for symbol names, web
    /// addresses and the empty string.
    static Tab tabFor(std::string_view iconString);
    /// The search text trimmed of white space and line breaks, lower-cased.
    static std::string query(std::string_view searchText);
    /// The catalogue's first entries for an empty query, else the entries whose id contains the
    /// query, in catalogue order; never more than `resultLimit`.
    static std::vector<IconEntry> entries(const std::vector<IconEntry>& catalogue, std::string_view searchText);
    static std::optional<double> symbolGridCap(bool fillsAvailableHeight);
    static std::optional<double> savedGridCap(bool fillsAvailableHeight);
};

}  // namespace app
