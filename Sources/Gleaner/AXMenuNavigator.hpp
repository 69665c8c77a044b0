#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Gleaner/AXElementInspector.hpp"

namespace gleaner {

/// Finds the Copy or the Paste item in another application's menu bar, and presses it. An item
/// is known by its identifier, by its shortcut or by its title in one of many languages. Every
/// read is bounded by the messaging time-out and, when given, by the deadline. Stateless; any
/// thread.
class AXMenuNavigator {
public:
    enum class MenuCommand { copy, paste };
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    static const char* identifier(MenuCommand command);
    static const char* cmdChar(MenuCommand command);
    static const std::set<std::string>& titles(MenuCommand command);
    static const std::set<std::string>& copyTitles();
    static const std::set<std::string>& pasteTitles();
    /// The Edit menu's title in the languages of the item titles, lowercased.
    static const std::set<std::string>& editMenuTitles();
    /// Whether a top-level menu's title names the Edit menu; mnemonic marks ("_", "&") ignored.
    static bool isEditMenuTitle(const std::optional<std::string>& title);

    /// The item of `command` under the application's menu bar, or nothing. The Edit menu is
    /// searched first: the first menu titled so (top-level titles read in order until one is),
    /// else the fourth (after the system, application and File menus); then the others in order.
    static AXElementRef findMenuItem(MenuCommand command, const AXElementRef& app, bool requireEnabled,
                                     double timeout, Deadline deadline = std::nullopt);
    /// True when an enabled matching item was found and pressed.
    static bool press(MenuCommand command, const AXElementRef& app, double timeout, Deadline deadline = std::nullopt);
    /// The match rule without any accessibility call.
    static bool matches(MenuCommand command, const std::optional<std::string>& title,
                        const std::optional<std::string>& identifier, const std::optional<std::string>& cmdChar,
                        std::optional<std::uint64_t> cmdModifiers);

    /// Levels examined below a top-level menu, the menu itself at level 0.
    static constexpr int maxDepth = 9;

private:
    static AXElementRef searchMenuSubtree(MenuCommand command, const AXElementRef& root, bool requireEnabled,
                                          int currentDepth, double timeout, Deadline deadline);
    static bool elementMatches(MenuCommand command, AXElement& element, bool requireEnabled, double timeout,
                               Deadline deadline);
};

}  // namespace gleaner
