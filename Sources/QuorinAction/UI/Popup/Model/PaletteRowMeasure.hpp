#pragma once

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Actions/ActionSearch.hpp"
#include "QuorinAction/UI/Popup/Model/TextMeasurer.hpp"

namespace app {

/// The fonts the palette's rows are set in.
struct PaletteFont {
    /// Row titles.
    static TextFont title() { return {13, 400}; }
    /// Row shortcut hints.
    static TextFont shortcut() { return {11, 500}; }
};

/// The natural width of the palette's rows: each title in the title font rounded up, plus the
/// row's chrome, plus the hint's width for the first nine rows; the widest plus 1 (1 for no
/// rows). Title widths are kept per font, so a keystroke measures only titles never seen in
/// that font. Main thread.
class PaletteRowMeasure final {
public:
    explicit PaletteRowMeasure(const TextMeasurer& measurer) : measurer_(measurer) {}

    /// The rounded-up width of the title in the font, measured once.
    double titleWidth(const std::string& title, const TextFont& font = PaletteFont::title());
    /// The width of the widest hint ("Ctrl+9") in the shortcut font, rounded up, plus 10.
    double hintWidth();
    double naturalRowWidth(const std::vector<const core::ActionSearchIndex*>& rows);
    /// The same for rows given as positions in `index`.
    double naturalRowWidth(const std::vector<core::ActionSearchIndex>& index, const std::vector<std::size_t>& rows);
    /// The same over `count` rows whose rounded title widths `titleWidthAt` gives in row order.
    double naturalRowWidth(std::size_t count, const std::function<double(std::size_t)>& titleWidthAt);

    const TextMeasurer& measurer_;
    std::map<TextFont, std::unordered_map<std::string, double>> widths_;
};

}  // namespace app
