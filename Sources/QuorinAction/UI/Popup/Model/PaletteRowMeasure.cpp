/*
 * Measures how wide the palette's rows want to be, going to the text measurer only for a title and
 * font pair not yet in the cache. The row overloads feed cached title widths into one shared loop,
 * which adds the chrome and the hint room.
 */
#include "QuorinAction/UI/Popup/Model/PaletteRowMeasure.hpp"

#include <algorithm>
#include <cmath>

#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"

namespace app {

double PaletteRowMeasure::titleWidth(const std::string& title, const TextFont& font) {
    auto& cache = widths_[font];
    if (const auto found = cache.find(title); found != cache.end()) return found->second;
    const double width = std::ceil(measurer_.width(title, font));
    cache.emplace(title, width);
    return width;
}

double PaletteRowMeasure::hintWidth() {
    // Row 8 is the last that has a hint, so the dereference holds; a higher row would give an
    // empty optional.
    return titleWidth(*PaletteRows::shortcutHint(8), PaletteFont::shortcut()) + 10;
}

double PaletteRowMeasure::naturalRowWidth(std::size_t count, const std::function<double(std::size_t)>& titleWidthAt) {
    if (count == 0) return 1;
    const double hint = hintWidth();
    double widest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double width = titleWidthAt(i) + PaletteRows::rowChrome;
        // Added per row before comparing, so a shorter title among the first nine can outgrow a
        // longer one further down.
        if (i < 9) width += hint;
        widest = std::max(widest, width);
    }
    return widest + 1;
}

double PaletteRowMeasure::naturalRowWidth(const std::vector<const core::ActionSearchIndex*>& rows) {
    return naturalRowWidth(rows.size(), [&](std::size_t i) { return titleWidth(rows[i]->title); });
}

double PaletteRowMeasure::naturalRowWidth(const std::vector<core::ActionSearchIndex>& index,
                                          const std::vector<std::size_t>& rows) {
    return naturalRowWidth(rows.size(), [&](std::size_t i) { return titleWidth(index[rows[i]].title); });
}

}  // namespace app
