#pragma once

#include <string>

namespace app {

/// What the pointer hovers in a popup bar: an action button (by its index among the bar's
/// visible actions), a sub-bar button (by its index on the sub-bar's page), a completion word,
/// a chevron (by its symbol key) or the search button.
struct PopupHoverTarget {
    enum class Kind { action, subAction, completion, chevron, search };

    Kind kind = Kind::search;
    int index = 0;    // action, subAction, completion
    std::string key;  // chevron

    static PopupHoverTarget action(int index) { return {Kind::action, index, {}}; }
    static PopupHoverTarget subAction(int index) { return {Kind::subAction, index, {}}; }
    static PopupHoverTarget completion(int index) { return {Kind::completion, index, {}}; }
    static PopupHoverTarget chevron(std::string key) { return {Kind::chevron, 0, std::move(key)}; }
    static PopupHoverTarget search() { return {Kind::search, 0, {}}; }

    bool operator==(const PopupHoverTarget&) const = default;
};

}  // namespace app
