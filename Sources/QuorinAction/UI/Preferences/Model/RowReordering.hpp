#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

/// The rules of a list the user reorders by dragging a row into a gap between two others. Gaps
/// are numbered from 0 (above the first row) to the number of rows (below the last); gap n
/// lies just above row n.
struct RowReordering {
    RowReordering() = delete;

    /// A row's vertical extent in the list (top-left origin, top < bottom).
    struct Span {
        double top = 0;
        double bottom = 0;
        bool operator==(const Span&) const = default;
    };

    /// `ids` with the first `id` moved into `gap` (clamped to 0…count), gaps counted in the
    /// given array; gaps just above and just below the id leave the order as it is; an id not
    /// in the array changes nothing.
    static std::vector<std::string> reordering(const std::vector<std::string>& ids, const std::string& id,
                                               int gap);
    /// The gap under a pointer at `y`: the number of rows whose centre lies strictly above it.
    static int insertionGap(double y, const std::vector<Span>& rows);
    /// Where the insertion bar of `gap` stands: the top of row `gap`, the top of the first row
    /// for gaps at or below 0, the bottom of the last at or past the count; none without rows.
    static std::optional<double> insertionY(int gap, const std::vector<Span>& rows);
};

}  // namespace app
