#pragma once

#include <QFont>

#include "QuorinAction/UI/Popup/Model/TextMeasurer.hpp"

namespace app {

/// `TextMeasurer` over Qt's font metrics and text layout with the application font, as the
/// popup's views draw text. Main thread (fonts are GUI objects).
class QtTextMeasurer final : public TextMeasurer {
public:
    double width(std::string_view text, const TextFont& font) const override;
    core::Size measure(std::string_view text, const TextFont& font, std::optional<double> width) const override;

    /// The Qt font a `TextFont` names: the application font (the fixed-pitch one when
    /// monospaced) at the size in whole logical pixels.
    static QFont font(const TextFont& font);
    /// The application's measurer.
    static const QtTextMeasurer& shared();
};

}  // namespace app
