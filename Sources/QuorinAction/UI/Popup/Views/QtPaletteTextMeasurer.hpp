#pragma once

#include <QFont>

#include "QuorinAction/UI/Popup/Model/PaletteTextMeasuring.hpp"

namespace app {

/// The palette's text widths through Qt's font metrics, with its fonts sized in logical pixels.
/// Main thread.
class QtPaletteTextMeasurer final : public PaletteTextMeasuring {
public:
    double width(std::string_view text, const PaletteFont& font) const override;
    /// The Qt font of a palette font.
    static QFont font(const PaletteFont& font);
};

}  // namespace app
