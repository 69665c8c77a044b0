#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteKeyPress.hpp"

namespace app {

/// The palette's row and card rules that need no state: row hints, the Ctrl-digit test, the
/// card's size and the texts of its status line, empty state and footer. Pure.
namespace PaletteRows {

inline constexpr double fieldRowHeight = 42;
inline constexpr double bottomBarHeight = 32;
inline constexpr double rowSpacing = 2;
/// Horizontal room of a row beside its title: icon, spacing and padding.
inline constexpr double rowChrome = 64 + 8;

/// The key hint of a modifier and key as the popup writes it ("Ctrl+1").
std::string keyHint(std::string_view modifier, std::string_view key);
/// "Ctrl+1" to "Ctrl+9" for rows 0 to 8; none for any other row.
std::optional<std::string> shortcutHint(int row);
/// The row (1 to 9) of a key pressed with Ctrl alone whose character is one digit of value 1 to
/// 9 in any script, keypad digits included; none with Shift, Alt or Super held too.
std::optional<int> commandDigitRow(const PaletteKeyPress& press);

/// The height of a card listing `rows` rows before its bounds.
double height(int rows);
/// Raised to the minimum when at or below it, then lowered to the maximum.
double bounded(double value, double minimum, double maximum);
/// The card for a natural row width and a row count: 340 x 276 whatever they are.
core::Size cardSize(double naturalRowWidth, int rowCount);

/// "No matches", "1 action", "N actions".
std::string statusText(int rowCount);
/// The empty list's first line for the query.
std::string emptyStateTitle(const std::string& query);
std::string emptyStateHint();

/// A footer button: its title (may be empty), its key, whether it is the accented one and the
/// run it makes.
struct FooterBadge {
    std::string title;
    std::string shortcut;
    bool isAccent = false;
    bool replace = false;

    bool operator==(const FooterBadge&) const = default;
};
/// None for an empty list; the AI pair when an AI row is selected, else the plain pair.
std::vector<FooterBadge> footerBadges(int rowCount, bool isSelectedAI, const std::string& secondaryAITitle);

}  // namespace PaletteRows

}  // namespace app
