/*
 * Turns row counts, key presses and selection state into the palette's hints, sizes and texts.
 * Each function works from its arguments and shared constants, and the card's size is built from
 * `height` and `bounded`.
 */
#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"

namespace app {

std::string PaletteRows::keyHint(std::string_view modifier, std::string_view key) {
    std::string hint(modifier);
    hint += '+';
    hint += key;
    return hint;
}

std::optional<std::string> PaletteRows::shortcutHint(int row) {
    if (row < 0 || row > 8) return std::nullopt;
    // Rows count from 0 here but the hint from 1, while `commandDigitRow` returns the digit
    // itself: Ctrl+1 gives 1, the hint of row 0.
    return keyHint("Ctrl", std::to_string(row + 1));
}

std::optional<int> PaletteRows::commandDigitRow(const PaletteKeyPress& press) {
    if (!press.control || press.shift || press.alt || press.super) return std::nullopt;
    const auto scalars = core::text::scalars(press.text);
    if (scalars.size() != 1) return std::nullopt;
    const double value = u_getNumericValue(static_cast<UChar32>(scalars.front()));
    // The numeric value is a double because characters such as ½ have fractional values; the floor
    // test drops those before the cast could cut them to a whole number.
    if (value == U_NO_NUMERIC_VALUE || value != std::floor(value) || value < 1 || value > 9) return std::nullopt;
    return static_cast<int>(value);
}

double PaletteRows::height(int rows) {
    const int n = std::max(rows, 0);
    // Six rows of 31 give 42 + 186 + 10 + 32 + 6 = 276; no rows leave 80, with no negative gap.
    return fieldRowHeight + PopupMetrics::searchResultRowHeight * n + rowSpacing * std::max(n - 1, 0) +
           bottomBarHeight + 6;
}

double PaletteRows::bounded(double value, double minimum, double maximum) {
    if (value <= minimum) value = minimum;
    // Tested last, so the maximum wins should the bounds cross, a case `std::clamp` leaves
    // undefined.
    if (value > maximum) value = maximum;
    return value;
}

core::Size PaletteRows::cardSize(double naturalRowWidth, int rowCount) {
    return {bounded(naturalRowWidth, PopupMetrics::searchPaletteMinWidth, PopupMetrics::searchPanelContentWidth),
            bounded(height(rowCount), PopupMetrics::searchPaletteMinHeight, height(PopupMetrics::searchMaxRows))};
}

std::string PaletteRows::statusText(int rowCount) {
    if (rowCount <= 0) return core::L("No matches");
    if (rowCount == 1) return core::L("1 action");
    // The leading space belongs to the localized key, so a translation has to carry its own.
    return std::to_string(rowCount) + core::L(" actions");
}

std::string PaletteRows::emptyStateTitle(const std::string& query) {
    if (query.empty()) return core::L("No matching actions");
    return core::L("No matches for “") + query + core::L("”");
}

std::string PaletteRows::emptyStateHint() { return core::L("Press esc to go back"); }

std::vector<PaletteRows::FooterBadge> PaletteRows::footerBadges(int rowCount, bool isSelectedAI,
                                                                const std::string& secondaryAITitle) {
    if (rowCount <= 0) return {};
    if (isSelectedAI) {
        return {{secondaryAITitle, "⇧⏎", false, true}, {core::L("Show"), "⏎", true, false}};
    }
    // The replacing run comes first and the accented one last, as in the AI pair; its title is
    // empty, leaving the key alone.
    return {{"", "⇧⏎", false, true}, {core::L("Run"), "⏎", true, false}};
}

}  // namespace app
