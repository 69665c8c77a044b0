/*
 * Does the arithmetic of dragging a row: insertionGap turns a pointer height into a gap,
 * insertionY turns a gap into the bar's height, and reordering turns it into the new order. The
 * functions share no state, only the numbering of gaps.
 */
#include "QuorinAction/UI/Preferences/Model/RowReordering.hpp"

#include <algorithm>

namespace app {

std::vector<std::string> RowReordering::reordering(const std::vector<std::string>& ids, const std::string& id,
                                                   int gap) {
    const auto found = std::ranges::find(ids, id);
    if (found == ids.end()) return ids;
    const auto from = static_cast<std::size_t>(found - ids.begin());
    const auto to = static_cast<std::size_t>(std::clamp(gap, 0, static_cast<int>(ids.size())));
    std::vector<std::string> result = ids;
    // The gap counts positions before the removal: past the row it is one fewer after it.
    const std::size_t insertAt = to > from ? to - 1 : to;
    // The string is taken out before erase destroys its slot. Moving a to gap 2 in [a, b, c]:
    // insertAt is 1, the erase leaves [b, c], and the result is [b, a, c].
    std::string moving = std::move(result[from]);
    result.erase(result.begin() + static_cast<std::ptrdiff_t>(from));
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(moving));
    return result;
}

int RowReordering::insertionGap(double y, const std::vector<Span>& rows) {
    // Rows 0 to 20 and 20 to 40 have centres 10 and 30: y = 25 gives gap 1, y = 10 still gives 0.
    return static_cast<int>(
        std::ranges::count_if(rows, [y](const Span& row) { return y > (row.top + row.bottom) / 2; }));
}

std::optional<double> RowReordering::insertionY(int gap, const std::vector<Span>& rows) {
    if (rows.empty()) return std::nullopt;
    if (gap <= 0) return rows.front().top;
    if (gap >= static_cast<int>(rows.size())) return rows.back().bottom;
    return rows[static_cast<std::size_t>(gap)].top;
}

}  // namespace app
