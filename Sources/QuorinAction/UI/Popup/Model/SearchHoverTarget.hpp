#pragma once

#include <compare>
#include <functional>

namespace app {

/// What the pointer can be over in the palette: a row by index, the search bar, the bottom dock
/// or the esc button.
struct SearchHoverTarget {
    enum class Kind { row, searchBar, bottomDock, esc };

    Kind kind = Kind::row;
    int row = 0;  // only for `Kind::row`

    static SearchHoverTarget rowAt(int index) { return {Kind::row, index}; }
    static SearchHoverTarget searchBar() { return {Kind::searchBar, 0}; }
    static SearchHoverTarget bottomDock() { return {Kind::bottomDock, 0}; }
    static SearchHoverTarget esc() { return {Kind::esc, 0}; }

    bool operator==(const SearchHoverTarget&) const = default;
    auto operator<=>(const SearchHoverTarget&) const = default;
};

}  // namespace app

template <>
struct std::hash<app::SearchHoverTarget> {
    std::size_t operator()(const app::SearchHoverTarget& target) const noexcept {
        return std::hash<int>()(static_cast<int>(target.kind) * 1000003 + target.row);
    }
};
